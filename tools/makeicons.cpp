// makeicons: draws Crawlway's application icon from its 16 x 16 pixel grid
// (src/platform/IconGrid.h, which the desktop's window icon is drawn from too),
// as an SVG, as PNGs whose sizes are whole multiples of the grid, so every size
// is pixel-crisp, and as maskable PNGs for the browser version's manifest.
// Run as `makeicons <outdir>`.
#include "platform/IconGrid.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

const int PngSizes[] = {16, 32, 48, 64, 128, 256, 192, 512};
// A launcher may cut a maskable icon to any shape that holds the centred
// circle of 40 % of its size; the grid is drawn whole inside that circle.
const int MaskableSizes[] = {192, 512};

uint32_t Crc32(const std::vector<uint8_t>& bytes, size_t from)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, Crc32(png, start));
}

// Deflate's bits go least significant first, its Huffman codes most
// significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int count = 0;

    void Put(uint32_t bits, int n)
    {
        pending |= bits << count;
        count += n;
        for (; count >= 8; count -= 8, pending >>= 8)
            bytes.push_back(uint8_t(pending));
    }
    void PutCode(uint32_t code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Put((code >> i) & 1u, 1);
    }
    // A symbol in deflate's fixed literal and length code.
    void PutSymbol(int symbol)
    {
        if (symbol < 144)
            PutCode(uint32_t(0x30 + symbol), 8);
        else if (symbol < 256)
            PutCode(uint32_t(0x190 + symbol - 144), 9);
        else if (symbol < 280)
            PutCode(uint32_t(symbol - 256), 7);
        else
            PutCode(uint32_t(0xc0 + symbol - 280), 8);
    }
    void PutMatch(int length, int distance)
    {
        static const int LengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int LengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int DistanceBase[] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        int l = 28;
        while (LengthBase[l] > length)
            --l;
        PutSymbol(257 + l);
        Put(uint32_t(length - LengthBase[l]), LengthExtra[l]);
        int d = 29;
        while (DistanceBase[d] > distance)
            --d;
        PutCode(uint32_t(d), 5);
        Put(uint32_t(distance - DistanceBase[d]), d < 4 ? 0 : d / 2 - 1);
    }
};

// A zlib stream of one deflate block in the fixed codes, whose only matches
// repeat the byte to the left or the row above: blocks of one colour shrink
// to a few bits, no compressor library is needed, and the bytes depend on
// nothing but the picture.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, size_t stride)
{
    BitWriter bits;
    bits.Put(1, 1); // the last block
    bits.Put(1, 2); // fixed codes
    auto run = [&](size_t pos, size_t distance) {
        size_t n = 0;
        while (pos >= distance && pos + n < raw.size() && n < 258 &&
               raw[pos + n] == raw[pos + n - distance])
            ++n;
        return n;
    };
    for (size_t pos = 0; pos < raw.size();) {
        const size_t above = run(pos, stride), left = run(pos, 1);
        const size_t length = std::max(above, left);
        if (length >= 3) {
            bits.PutMatch(int(length), int(above >= left ? stride : 1));
            pos += length;
        } else {
            bits.PutSymbol(raw[pos++]);
        }
    }
    bits.PutSymbol(256);
    if (bits.count > 0) // the last partial byte
        bits.bytes.push_back(uint8_t(bits.pending));
    std::vector<uint8_t> out = {0x78, 0x01};
    out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, (b << 16) | a);
    return out;
}

// The grid's letter at a pixel of a square picture of `size` pixels, each
// cell `scale` pixels wide, the grid centred; `outside` around it.
char KeyAt(int x, int y, int size, int scale, char outside)
{
    const int offset = (size - IconGridSize * scale) / 2;
    const int gx = x - offset, gy = y - offset;
    if (gx < 0 || gy < 0 || gx >= IconGridSize * scale || gy >= IconGridSize * scale)
        return outside;
    const char key = IconGrid[gy / scale][gx / scale];
    return key == '.' ? outside : key;
}

// The largest whole cell size whose drawn cells all lie inside the circle
// of radius 0.4 * size around the centre.
int MaskableScale(int size)
{
    for (int scale = size / IconGridSize; scale > 1; --scale) {
        const double offset = (size - IconGridSize * scale) / 2;
        bool inside = true;
        for (int y = 0; y <= IconGridSize; ++y)
            for (int x = 0; x <= IconGridSize; ++x) {
                // A corner of a drawn cell: one of the four cells meeting there.
                bool drawn = false;
                for (int cy = y - 1; cy <= y; ++cy)
                    for (int cx = x - 1; cx <= x; ++cx)
                        drawn = drawn || (cx >= 0 && cy >= 0 && cx < IconGridSize &&
                                          cy < IconGridSize && IconGrid[cy][cx] != '.');
                const double dx = offset + x * scale - size / 2.0;
                const double dy = offset + y * scale - size / 2.0;
                if (drawn && dx * dx + dy * dy > 0.16 * size * size)
                    inside = false;
            }
        if (inside)
            return scale;
    }
    return 1;
}

// An 8-bit paletted PNG. A plain icon is the grid alone, each cell a block
// of size / 16 pixels; a maskable one is opaque, the grid in its safe circle
// on the page's ground.
std::vector<uint8_t> Png(int size, bool maskable)
{
    const int scale = maskable ? MaskableScale(size) : size / IconGridSize;
    const char outside = maskable ? 'G' : '.';
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, uint32_t(size));
    PutBig32(header, uint32_t(size));
    header.insert(header.end(), {8, 3, 0, 0, 0}); // depth 8, paletted, no interlace
    PutChunk(png, "IHDR", header);

    std::vector<uint8_t> colours, alpha;
    for (const IconColour& c : IconPalette) {
        colours.insert(colours.end(), {c.r, c.g, c.b});
        alpha.push_back(c.key == '.' ? 0 : 255);
    }
    PutChunk(png, "PLTE", colours);
    PutChunk(png, "tRNS", alpha);

    std::vector<uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < size; ++x)
            raw.push_back(uint8_t(IconPaletteIndex(KeyAt(x, y, size, scale, outside))));
    }
    PutChunk(png, "IDAT", Zlib(raw, size_t(size) + 1));
    PutChunk(png, "IEND", {});
    return png;
}

// One rectangle per horizontal run of a colour; crispEdges keeps the blocks
// sharp at any size.
std::string Svg()
{
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!-- Crawlway's application icon, made by tools/makeicons.cpp. -->\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                      "viewBox=\"0 0 16 16\" shape-rendering=\"crispEdges\">\n";
    char line[128];
    for (int y = 0; y < IconGridSize; ++y) {
        for (int x = 0; x < IconGridSize;) {
            const char key = IconGrid[y][x];
            int end = x + 1;
            while (end < IconGridSize && IconGrid[y][end] == key)
                ++end;
            if (key != '.') {
                const IconColour& c = IconPalette[IconPaletteIndex(key)];
                std::snprintf(line, sizeof line,
                              "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" "
                              "fill=\"#%02x%02x%02x\"/>\n",
                              x, y, end - x, c.r, c.g, c.b);
                svg += line;
            }
            x = end;
        }
    }
    return svg + "</svg>\n";
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "makeicons: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicons OUTDIR\n");
        return 2;
    }
    for (const char* row : IconGrid)
        for (int x = 0; x < IconGridSize; ++x)
            if (IconPaletteIndex(row[x]) < 0) {
                std::fprintf(stderr, "makeicons: no colour for '%c'\n", row[x]);
                return 1;
            }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = WriteFile(dir / "crawlway.svg", Svg());
    for (int size : PngSizes) {
        const std::vector<uint8_t> png = Png(size, false);
        ok = WriteFile(dir / ("crawlway-" + std::to_string(size) + ".png"),
                       std::string(png.begin(), png.end())) &&
             ok;
    }
    for (int size : MaskableSizes) {
        const std::vector<uint8_t> png = Png(size, true);
        ok = WriteFile(dir / ("crawlway-maskable-" + std::to_string(size) + ".png"),
                       std::string(png.begin(), png.end())) &&
             ok;
    }
    return ok ? 0 : 1;
}
