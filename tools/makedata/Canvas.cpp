// makedata: turning canvases, and writing files.
#include "Canvas.h"
#include <cstdio>
#include <fstream>

Canvas rotatedCW(const Canvas& src, int quarterTurns)
{
    Canvas out = src;
    // The double modulo maps negative turns to their clockwise equivalent: -1 gives 3, and -4
    // gives 0, which returns a plain copy.
    for (int t = 0; t < ((quarterTurns % 4) + 4) % 4; ++t) {
        // Width and height swap each turn, so a non-square canvas keeps all its pixels; the
        // top-left pixel lands top-right.
        Canvas next(out.h, out.w);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x)
                next.set(out.h - 1 - y, x, out.get(x, y));
        out = next;
    }
    return out;
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    // The cast keeps only the low 8 bits, so anything above bit 15 of v is dropped.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's fail state, so this one test covers both opening and
    // writing.
    if (!f)
        std::fprintf(stderr, "makedata: cannot write %s\n", path.string().c_str());
    return static_cast<bool>(f);
}

bool writeBmp(const std::filesystem::path& path, const Canvas& c)
{
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
    const uint32_t stride = (static_cast<uint32_t>(c.w) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(c.h);
    std::vector<uint8_t> out{'B', 'M'};
    // Pixel data starts after a 14-byte file header and a 40-byte info header.
    put32(out, 54 + imageSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(c.w));
    put32(out, static_cast<uint32_t>(c.h)); // positive height: rows stored bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, imageSize);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = c.h - 1; y >= 0; --y) {
        for (int x = 0; x < c.w; ++x) {
            RGB p = c.get(x, y);
            // BMP stores each pixel as blue, green, red.
            out.insert(out.end(), {p.b, p.g, p.r});
        }
        out.resize(out.size() + stride - static_cast<uint32_t>(c.w) * 3, 0);
    }
    return writeFile(path, out);
}
