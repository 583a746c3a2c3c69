// makedata's drawing surface, its palette and random numbers, and the file
// writers: whole BMP files, and the little-endian fields of a WAV header.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

// The game's cells are square, this many pixels a side.
constexpr int kTile = 36;

struct RGB {
    uint8_t r, g, b;
};

inline bool operator==(RGB a, RGB b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The game skips magenta pixels, so it must never be used for anything visible.
constexpr RGB kKey{255, 0, 255};

// Palette: channels are multiples of 8 so the game's 16-bit display shows them unchanged.
constexpr RGB kInk{16, 16, 16};
constexpr RGB kWhite{248, 248, 248};
constexpr RGB kSand{224, 192, 128};
constexpr RGB kSandDark{200, 164, 104};
constexpr RGB kSandLight{240, 216, 160};
constexpr RGB kSandShadow{168, 132, 80};
constexpr RGB kPebble{152, 148, 136};
constexpr RGB kPebbleDark{104, 100, 88};
constexpr RGB kAsh{128, 124, 112};
constexpr RGB kAshLight{160, 156, 144};
constexpr RGB kAshDark{88, 84, 80};
constexpr RGB kSoot{48, 44, 40};
constexpr RGB kCream{248, 240, 208};
constexpr RGB kGold{248, 200, 48};
constexpr RGB kGoldDark{184, 128, 24};
constexpr RGB kGoldLight{248, 240, 176};
constexpr RGB kShell{40, 56, 120};
constexpr RGB kShellDark{16, 24, 56};
constexpr RGB kShellShine{136, 168, 232};
constexpr RGB kSteel{136, 152, 176};
constexpr RGB kSteelLight{192, 208, 224};
constexpr RGB kSteelDark{80, 92, 112};
constexpr RGB kSteelInk{40, 48, 64};
constexpr RGB kWell{24, 28, 40};
constexpr RGB kWood{240, 228, 200};
constexpr RGB kWoodGrain{224, 208, 176};
constexpr RGB kWoodTrack{224, 212, 184};
constexpr RGB kWoodEdge{104, 80, 48};
constexpr RGB kWoodMid{176, 148, 104};
constexpr RGB kWoodLight{248, 248, 232};
constexpr RGB kBadge{40, 64, 144};
constexpr RGB kBadgeLight{152, 176, 232};
constexpr RGB kBadgeInk{16, 24, 56};

// Fixed-seed xorshift, so every run writes byte-identical files.
class Rng
{
  public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 1) {}
    uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    int below(int n)
    {
        return static_cast<int>(next() % static_cast<uint32_t>(n));
    }
    double unit()
    {
        return next() / 4294967296.0;
    }

  private:
    uint32_t s_;
};

// Pixel centres sit on integer coordinates; shapes take real centres so that they can be
// centred on the 17.5 midpoint of an even-sized tile and stay symmetric under rotation.
struct Canvas {
    int w, h;
    std::vector<RGB> px;

    // Canvases start out transparent.
    Canvas(int width, int height, RGB c = kKey)
        : w(width), h(height), px(static_cast<size_t>(width * height), c)
    {
    }
    bool inside(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h;
    }
    RGB get(int x, int y) const
    {
        return px[static_cast<size_t>(y * w + x)];
    }
    void set(int x, int y, RGB c)
    {
        if (inside(x, y))
            px[static_cast<size_t>(y * w + x)] = c;
    }
    void fill(RGB c)
    {
        std::fill(px.begin(), px.end(), c);
    }
    void rect(int x, int y, int rw, int rh, RGB c)
    {
        for (int j = y; j < y + rh; ++j)
            for (int i = x; i < x + rw; ++i)
                set(i, j, c);
    }
    void frame(int x, int y, int rw, int rh, RGB c)
    {
        rect(x, y, rw, 1, c);
        rect(x, y + rh - 1, rw, 1, c);
        rect(x, y, 1, rh, c);
        rect(x + rw - 1, y, 1, rh, c);
    }
    void line(int x0, int y0, int x1, int y1, RGB c)
    {
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        for (;;) {
            set(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                return;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // Sets every pixel whose centre lies within the ring rIn <= distance <= rOut.
    void ring(double cx, double cy, double rIn, double rOut, RGB c)
    {
        for (int y = static_cast<int>(cy - rOut) - 1; y <= cy + rOut + 1; ++y)
            for (int x = static_cast<int>(cx - rOut) - 1; x <= cx + rOut + 1; ++x) {
                double d = std::hypot(x - cx, y - cy);
                if (d >= rIn && d <= rOut)
                    set(x, y, c);
            }
    }
    void disc(double cx, double cy, double r, RGB c)
    {
        ring(cx, cy, -1.0, r, c);
    }
    void circle(double cx, double cy, double r, RGB c)
    {
        ring(cx, cy, r - 0.5, r + 0.5, c);
    }
    void thickLine(double x0, double y0, double x1, double y1, double width, RGB c)
    {
        double vx = x1 - x0, vy = y1 - y0, len2 = std::max(vx * vx + vy * vy, 1e-9);
        double half = width / 2;
        for (int y = static_cast<int>(std::min(y0, y1) - half) - 1;
             y <= std::max(y0, y1) + half + 1; ++y)
            for (int x = static_cast<int>(std::min(x0, x1) - half) - 1;
                 x <= std::max(x0, x1) + half + 1; ++x) {
                double t = std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0, 1.0);
                if (std::hypot(x - x0 - t * vx, y - y0 - t * vy) <= half)
                    set(x, y, c);
            }
    }
    // Rounded rectangle; the corner arcs are tested against pixel centres.
    void roundRect(int x, int y, int rw, int rh, double r, RGB c)
    {
        for (int j = y; j < y + rh; ++j)
            for (int i = x; i < x + rw; ++i) {
                double qx = std::clamp<double>(i, x - 0.5 + r, x + rw - 0.5 - r);
                double qy = std::clamp<double>(j, y - 0.5 + r, y + rh - 0.5 - r);
                if (std::hypot(i - qx, j - qy) <= r)
                    set(i, j, c);
            }
    }
    // Copies src with its top-left at (dx, dy); magenta source pixels are left out when keyed.
    void blit(const Canvas& src, int dx, int dy, bool keyed = false)
    {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                if (!keyed || !(src.get(x, y) == kKey))
                    set(dx + x, dy + y, src.get(x, y));
    }
};

Canvas rotatedCW(const Canvas& src, int quarterTurns);

// Little-endian fields of the file headers.
void put16(std::vector<uint8_t>& out, uint32_t v);
void put32(std::vector<uint8_t>& out, uint32_t v);

// Both say on stderr which file they could not write.
bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// An uncompressed 24-bit BMP, as the game's loader reads it.
bool writeBmp(const std::filesystem::path& path, const Canvas& c);
