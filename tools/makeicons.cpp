// makeicons: draws Crawlway's application icon from its 16 x 16 pixel grid
// (src/platform/IconGrid.h, which the desktop's window icon is drawn from too),
// as an SVG and as PNGs whose sizes are whole multiples of the grid, so every
// size is pixel-crisp. Run as `makeicons <outdir>`.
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

const int PngSizes[] = {16, 32, 48, 64, 128, 256};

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

// A zlib stream of stored (uncompressed) blocks: no compressor needed, and the
// bytes depend on nothing but the picture.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t len = std::min<size_t>(raw.size() - pos, 65535);
        out.push_back(pos + len == raw.size() ? 1 : 0);
        out.push_back(uint8_t(len));
        out.push_back(uint8_t(len >> 8));
        out.push_back(uint8_t(~len));
        out.push_back(uint8_t(~len >> 8));
        out.insert(out.end(), raw.begin() + long(pos), raw.begin() + long(pos + len));
        pos += len;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, (b << 16) | a);
    return out;
}

// An 8-bit paletted PNG, each grid cell a block of size / 16 pixels.
std::vector<uint8_t> Png(int size)
{
    const int scale = size / IconGridSize;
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
            raw.push_back(uint8_t(IconPaletteIndex(IconGrid[y / scale][x / scale])));
    }
    PutChunk(png, "IDAT", ZlibStored(raw));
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
        const std::vector<uint8_t> png = Png(size);
        ok = WriteFile(dir / ("crawlway-" + std::to_string(size) + ".png"),
                       std::string(png.begin(), png.end())) &&
             ok;
    }
    return ok ? 0 : 1;
}
