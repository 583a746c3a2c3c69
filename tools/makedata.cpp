// makedata: draws Crawlway's pictures and synthesises its sounds; run as `makedata <outdir>`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct RGB {
    uint8_t r, g, b;
};

bool operator==(RGB a, RGB b)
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

Canvas rotatedCW(const Canvas& src, int quarterTurns)
{
    Canvas out = src;
    for (int t = 0; t < ((quarterTurns % 4) + 4) % 4; ++t) {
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
    if (!f)
        std::fprintf(stderr, "makedata: cannot write %s\n", path.string().c_str());
    return static_cast<bool>(f);
}

bool writeBmp(const std::filesystem::path& path, const Canvas& c)
{
    const uint32_t stride = (static_cast<uint32_t>(c.w) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(c.h);
    std::vector<uint8_t> out{'B', 'M'};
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
            out.insert(out.end(), {p.b, p.g, p.r});
        }
        out.resize(out.size() + stride - static_cast<uint32_t>(c.w) * 3, 0);
    }
    return writeFile(path, out);
}

// ---------------------------------------------------------------- tiles

constexpr int kTile = 36;
constexpr double kMid = 17.5;     // tile centre; the beetle walks the line through it
constexpr double kHalfPath = 7.0; // paths are 14 pixels wide
constexpr double kCorner = 35.5;  // pixel-centre coordinate of the tile's far edge

struct PathStyle {
    RGB edge, shade, fill;
};
constexpr PathStyle kFresh{{104, 72, 40}, {136, 96, 56}, {168, 124, 72}};
constexpr PathStyle kOneWay{{112, 56, 40}, {144, 80, 56}, {176, 104, 72}};
constexpr PathStyle kVisited{{64, 80, 56}, {88, 112, 80}, {112, 140, 96}};
constexpr RGB kTrail{64, 88, 56};

using Mask = std::vector<char>;

template <class F> Mask maskOf(F inside)
{
    Mask m(kTile * kTile);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            m[static_cast<size_t>(y * kTile + x)] = inside(x, y);
    return m;
}

// Outside the tile counts as path, so paths stay open where they run off an edge.
bool onMask(const Mask& m, int x, int y)
{
    if (x < 0 || y < 0 || x >= kTile || y >= kTile)
        return true;
    return m[static_cast<size_t>(y * kTile + x)] != 0;
}

bool straightPath(int x, int)
{
    return std::abs(x - kMid) <= kHalfPath;
}

// The curve at rotation 0 joins the left and bottom sides, around the bottom-left corner.
double curveRadius(int x, int y)
{
    return std::hypot(x + 0.5, kCorner - y);
}

bool curvePath(int x, int y)
{
    return std::abs(curveRadius(x, y) - (kMid + 0.5)) <= kHalfPath;
}

// Drawing from a mask gives crossings and joins one clean outline with a shaded rim.
void paintPath(Canvas& layer, const Mask& m, const PathStyle& s)
{
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            if (!onMask(m, x, y))
                continue;
            bool edge = !onMask(m, x - 1, y) || !onMask(m, x + 1, y) || !onMask(m, x, y - 1) ||
                        !onMask(m, x, y + 1);
            bool rim = !onMask(m, x - 2, y) || !onMask(m, x + 2, y) || !onMask(m, x, y - 2) ||
                       !onMask(m, x, y + 2) || !onMask(m, x - 1, y - 1) ||
                       !onMask(m, x + 1, y - 1) || !onMask(m, x - 1, y + 1) ||
                       !onMask(m, x + 1, y + 1);
            layer.set(x, y, edge ? s.edge : rim ? s.shade : s.fill);
        }
}

// Dashes along the centre line: the trail the beetle leaves behind.
void paintTrail(Canvas& layer, bool curved, RGB c)
{
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            double across = curved ? curveRadius(x, y) - (kMid + 0.5) : x - kMid;
            double along = curved ? (kMid + 0.5) * std::atan2(kCorner - y, x + 0.5) : y + 0.5;
            if (std::abs(across) <= 1.0 && std::fmod(along + 1.5, 6.0) < 3.0)
                layer.set(x, y, c);
        }
}

Canvas ground()
{
    Canvas g(kTile, kTile, kSand);
    Rng rng(7);
    for (int i = 0; i < 40; ++i)
        g.set(1 + rng.below(kTile - 2), 1 + rng.below(kTile - 2),
              rng.below(2) ? kSandDark : kSandLight);
    g.rect(0, 0, kTile, 1, kSandLight);
    g.rect(0, 0, 1, kTile, kSandLight);
    g.rect(0, kTile - 1, kTile, 1, kSandShadow);
    g.rect(kTile - 1, 0, 1, kTile, kSandShadow);
    return g;
}

Canvas emptyCell()
{
    Canvas g = ground();
    const double pebbles[][3] = {{9, 10, 2.2}, {25, 24, 2.6}, {27, 8, 1.6}, {10, 26, 1.4}};
    for (const auto& p : pebbles) {
        g.disc(p[0] + 0.5, p[1] + 0.5, p[2], kPebbleDark);
        g.disc(p[0], p[1], p[2] - 0.6, kPebble);
    }
    return g;
}

Canvas usedCell()
{
    Canvas g(kTile, kTile, kAsh);
    Rng rng(11);
    for (int y = 1; y < kTile - 1; ++y)
        for (int x = 1; x < kTile - 1; ++x) {
            double d = std::hypot(x - kMid, y - kMid) + 3.0 * rng.unit();
            if (d < 11)
                g.set(x, y, kSoot);
            else if (d < 16)
                g.set(x, y, kAshDark);
        }
    for (int i = 0; i < 6; ++i) {
        double a = i * 1.047 + rng.unit() * 0.5, x = kMid, y = kMid;
        for (int step = 0; step < 5; ++step) {
            double nx = x + std::cos(a) * 3.5, ny = y + std::sin(a) * 3.5;
            g.line(static_cast<int>(x), static_cast<int>(y), static_cast<int>(nx),
                   static_cast<int>(ny), kInk);
            x = nx;
            y = ny;
            a += rng.unit() - 0.5;
        }
    }
    g.rect(0, 0, kTile, 1, kAshLight);
    g.rect(0, 0, 1, kTile, kAshLight);
    g.rect(0, kTile - 1, kTile, 1, kAshDark);
    g.rect(kTile - 1, 0, 1, kTile, kAshDark);
    return g;
}

Canvas straightLayer(const PathStyle& s)
{
    Canvas l(kTile, kTile);
    paintPath(l, maskOf(straightPath), s);
    return l;
}

Canvas curveLayer(const PathStyle& s)
{
    Canvas l(kTile, kTile);
    paintPath(l, maskOf(curvePath), s);
    return l;
}

Canvas visitedStraightLayer()
{
    Canvas l = straightLayer(kVisited);
    paintTrail(l, false, kTrail);
    return l;
}

Canvas visitedCurveLayer()
{
    Canvas l = curveLayer(kVisited);
    paintTrail(l, true, kTrail);
    return l;
}

// Points up: the only heading in which the beetle may enter at rotation 0.
Canvas oneWayLayer()
{
    Canvas l = straightLayer(kOneWay);
    auto arrow = [&l](double grow, RGB c) {
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const double off = std::abs(x - kMid);
                const bool head = y >= 5 - grow && y <= 16 + grow && off <= (y - 5) * 0.6 + grow;
                const bool shaft = y > 16 && y <= 30 + grow && off <= 2.0 + grow;
                if (head || shaft)
                    l.set(x, y, c);
            }
    };
    arrow(1.0, kOneWay.edge);
    arrow(0.0, kCream);
    return l;
}

Canvas crossLayer()
{
    Canvas l(kTile, kTile);
    paintPath(l, maskOf([](int x, int y) { return straightPath(x, y) || straightPath(y, x); }),
              kFresh);
    return l;
}

Canvas bonusLayer()
{
    Canvas l = straightLayer(kFresh);
    l.disc(kMid, kMid, 9.5, kFresh.edge);
    l.disc(kMid, kMid, 8.5, kGoldDark);
    l.disc(kMid, kMid, 7.5, kGold);
    l.circle(kMid, kMid, 5.0, kGoldDark);
    l.disc(kMid, kMid, 1.6, kGoldDark);
    l.thickLine(kMid - 5, kMid - 2, kMid - 2, kMid - 5, 1.6, kGoldLight);
    return l;
}

// The path comes in from the bottom only and ends in a dark burrow at the centre.
Canvas exitLayer()
{
    Canvas l(kTile, kTile);
    paintPath(l, maskOf([](int x, int y) { return straightPath(x, y) && y >= kMid; }), kFresh);
    l.disc(kMid, kMid, 10.0, kPebbleDark);
    l.disc(kMid, kMid, 9.0, kPebble);
    for (int i = 0; i < 8; ++i) {
        double a = i * kPi / 4 + kPi / 8;
        l.set(static_cast<int>(std::lround(kMid + 8.5 * std::cos(a))),
              static_cast<int>(std::lround(kMid + 8.5 * std::sin(a))), kPebbleDark);
    }
    l.disc(kMid, kMid, 6.5, kSoot);
    l.disc(kMid + 1, kMid + 1, 5.5, kInk);
    return l;
}

// Sheet row j holds each tile turned j quarter turns clockwise.
Canvas tiles()
{
    constexpr int kColumns = 9, kRotations = 4;
    Canvas sheet(kTile * kColumns, kTile * kRotations);
    const Canvas layers[kColumns - 1] = {
        oneWayLayer(), straightLayer(kFresh), curveLayer(kFresh),     crossLayer(),
        bonusLayer(),  exitLayer(),           visitedStraightLayer(), visitedCurveLayer()};
    const Canvas base = ground();
    for (int j = 0; j < kRotations; ++j) {
        // Column 0 holds the empty and the used-up cell; its rows 2 and 3 are never drawn.
        sheet.blit(j == 1 ? usedCell() : emptyCell(), 0, j * kTile);
        for (int k = 1; k < kColumns; ++k) {
            Canvas frame = base;
            frame.blit(rotatedCW(layers[k - 1], j), 0, 0, true);
            sheet.blit(frame, k * kTile, j * kTile);
        }
    }
    return sheet;
}

// ---------------------------------------------------------------- sprites

// Facing up; the legs swing fore and aft in two alternating tripods over the four phases.
Canvas beetleFrame(int phase)
{
    Canvas b(8, 8);
    const int swing[4] = {-1, 0, 1, 0};
    const int tripod[2] = {swing[phase], -swing[phase]};
    for (int leg = 0; leg < 3; ++leg) {
        const int root = 3 + leg, spread = leg - 1;
        b.set(1, root, kInk);
        b.set(6, root, kInk);
        b.set(0, root + spread + tripod[leg % 2], kInk);
        b.set(7, root + spread + tripod[(leg + 1) % 2], kInk);
    }
    b.set(2, 0, kInk);
    b.set(5, 0, kInk);
    b.rect(3, 1, 2, 1, kInk);
    b.rect(2, 2, 4, 5, kShell);
    b.rect(3, 7, 2, 1, kShell);
    b.rect(2, 2, 4, 1, kShellDark);
    b.set(2, 3, kShellShine);
    b.set(5, 3, kShellShine);
    b.set(2, 4, kShellShine);
    return b;
}

Canvas beetle()
{
    Canvas sheet(32, 32);
    for (int phase = 0; phase < 4; ++phase)
        for (int heading = 0; heading < 4; ++heading)
            sheet.blit(rotatedCW(beetleFrame(phase), heading), heading * 8, phase * 8);
    return sheet;
}

Canvas cursor()
{
    Canvas sheet(kTile, kTile * 4);
    const int inset[4] = {0, 1, 2, 1};
    const RGB glow[4] = {{248, 56, 32}, {248, 104, 48}, {248, 160, 72}, {248, 104, 48}};
    for (int f = 0; f < 4; ++f) {
        Canvas c(kTile, kTile);
        const int lo = inset[f], hi = kTile - 1 - inset[f], len = 11 - inset[f];
        for (int corner = 0; corner < 4; ++corner) {
            const int x = corner & 1 ? hi : lo, y = corner & 2 ? hi : lo;
            const int sx = corner & 1 ? -1 : 1, sy = corner & 2 ? -1 : 1;
            // Left/top end of a run of n pixels that starts at `from` and heads in `dir`.
            auto run = [](int from, int n, int dir) { return dir > 0 ? from : from - n + 1; };
            c.rect(run(x, len, sx), run(y, 2, sy), len, 2, glow[f]);
            c.rect(run(x, 2, sx), run(y, len, sy), 2, len, glow[f]);
            // A dark inner line keeps the bright bracket readable on light and dark tiles.
            c.rect(run(x + 2 * sx, len - 2, sx), y + 2 * sy, len - 2, 1, kShellDark);
            c.rect(x + 2 * sx, run(y + 2 * sy, len - 2, sy), 1, len - 2, kShellDark);
        }
        sheet.blit(c, 0, f * kTile);
    }
    return sheet;
}

Canvas gauge()
{
    Canvas g(28, 56);
    g.roundRect(0, 0, 28, 56, 6, kSteelInk);
    g.roundRect(1, 1, 26, 54, 5, kSteelDark);
    g.roundRect(1, 1, 25, 53, 5, kSteelLight);
    g.roundRect(2, 2, 24, 52, 4, kSteel);
    // The recessed well the game fills with bar lines: shadow top-left, light bottom-right.
    g.rect(4, 10, 11, 43, kSteelLight);
    g.rect(4, 10, 10, 42, kSteelDark);
    g.frame(5, 11, 9, 41, kSteelInk);
    g.rect(6, 12, 7, 39, kWell);
    for (int n = 1; n <= 20; ++n) {
        if (n % 2 == 0)
            g.rect(16, 52 - 2 * n, n % 10 == 0 ? 5 : 2, 1, kSteelInk);
    }
    g.blit(beetleFrame(0), 5, 1, true);
    g.rect(16, 4, 7, 3, kSteelDark);
    g.rect(17, 5, 5, 1, kGold);
    return g;
}

void woodGrain(Canvas& c, bool vertical, uint32_t seed)
{
    Rng rng(seed);
    const int across = vertical ? c.w : c.h, along = vertical ? c.h : c.w;
    for (int i = 0; i < along * across / 40; ++i) {
        const int a = rng.below(across), s = rng.below(along), len = 6 + rng.below(20);
        for (int t = s; t < std::min(along, s + len); ++t)
            c.set(vertical ? a : t, vertical ? t : a, kWoodGrain);
    }
}

Canvas lowerBorder()
{
    Canvas c(320, 24, kWood);
    woodGrain(c, false, 21);
    c.rect(0, 0, 320, 1, kWoodEdge);
    c.rect(0, 1, 320, 1, kWoodMid);
    c.rect(0, 2, 320, 1, kWoodLight);
    c.rect(0, 23, 320, 1, kWoodMid);
    return c;
}

// The beetle climbs the track at x 12..19 at the start of each level; the gauge covers y 159+.
Canvas rightBorder()
{
    Canvas c(32, 216, kWood);
    woodGrain(c, true, 22);
    c.rect(0, 0, 1, 216, kWoodEdge);
    c.rect(1, 0, 1, 216, kWoodMid);
    c.rect(2, 0, 1, 216, kWoodLight);
    c.rect(31, 0, 1, 216, kWoodMid);
    c.roundRect(11, 4, 10, 152, 4, kWoodMid);
    c.roundRect(12, 5, 9, 151, 4, kWoodLight);
    c.roundRect(12, 5, 8, 150, 3.5, kWoodTrack);
    return c;
}

// 5x7 glyphs; columns are drawn 2,1,2,1,2 pixels wide and rows 2 high for a bold face.
Canvas pause()
{
    const char* glyphs[5][7] = {
        {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},
        {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
        {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
        {".####", "#....", "#....", ".###.", "....#", "....#", "####."},
        {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
    };
    const int colX[6] = {0, 2, 3, 5, 6, 8};
    Canvas c(60, 30);
    c.roundRect(0, 0, 60, 30, 7, kBadgeInk);
    c.roundRect(1, 1, 58, 28, 6, kBadgeLight);
    c.roundRect(3, 3, 54, 24, 4, kBadge);
    for (int pass = 0; pass < 2; ++pass)
        for (int g = 0; g < 5; ++g)
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (glyphs[g][row][col] == '#')
                        c.rect(6 + g * 10 + colX[col] + 1 - pass, 8 + row * 2 + 1 - pass,
                               colX[col + 1] - colX[col], 2, pass ? kWhite : kBadgeInk);
    return c;
}

// ---------------------------------------------------------------- sounds

constexpr int kRate = 22050;

using Sound = std::vector<double>;

enum class Wave { Sine, Square, Noise };

struct Envelope {
    double attack, decay, sustain, release; // seconds, except sustain (a level)
};

struct Note {
    double start, length, from, to, amp;
    Wave wave;
    Envelope env;
    double vibratoRate = 0, vibratoDepth = 0; // Hz, fraction of the pitch
};

double envelopeAt(const Envelope& e, double t, double length)
{
    double level = t < e.attack             ? t / e.attack
                   : t < e.attack + e.decay ? 1 - (1 - e.sustain) * (t - e.attack) / e.decay
                                            : e.sustain;
    // Short notes get a shorter release so they keep their attack instead of fading throughout.
    const double release = std::min(e.release, length / 3);
    if (length - t < release)
        level *= (length - t) / release;
    return std::max(level, 0.0);
}

// Odd harmonics fade out between 8 and 9 kHz, so high notes do not alias and a sweeping pitch
// does not click as harmonics come and go.
double square(double phase, double freq)
{
    double s = 0;
    for (int k = 1; k * freq < 9000; k += 2)
        s += std::sin(k * phase) / k * std::min(1.0, (9000 - k * freq) / 1000);
    return s * 4 / kPi;
}

void play(Sound& out, const Note& n, Rng& rng)
{
    const int first = static_cast<int>(n.start * kRate), count = static_cast<int>(n.length * kRate);
    if (out.size() < static_cast<size_t>(first + count))
        out.resize(static_cast<size_t>(first + count), 0.0);
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double freq = n.from * std::pow(n.to / n.from, t / n.length); // exponential sweep
        freq *= 1 + n.vibratoDepth * std::sin(2 * kPi * n.vibratoRate * t);
        phase += 2 * kPi * freq / kRate;
        double v = n.wave == Wave::Sine     ? std::sin(phase)
                   : n.wave == Wave::Square ? square(phase, freq)
                                            : rng.unit() * 2 - 1;
        out[static_cast<size_t>(first + i)] += v * n.amp * envelopeAt(n.env, t, n.length);
    }
}

double noteHz(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Short fades stop clicks; normalising pins every sound's peak to a deliberate, quiet level.
std::vector<uint8_t> finishWav(Sound s, double peak)
{
    const size_t fade = kRate / 200;
    for (size_t i = 0; i < fade && i < s.size(); ++i) {
        s[i] *= static_cast<double>(i) / fade;
        s[s.size() - 1 - i] *= static_cast<double>(i) / fade;
    }
    double top = 1e-9;
    for (double v : s)
        top = std::max(top, std::abs(v));
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    const uint32_t dataSize = static_cast<uint32_t>(s.size() * 2);
    put32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataSize);
    for (double v : s) {
        const long sample = std::lround(std::clamp(v * peak / top, -1.0, 1.0) * 32767);
        put16(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(sample))));
    }
    return out;
}

constexpr Envelope kPluck{0.005, 0.25, 0.3, 0.05};
constexpr Envelope kHeld{0.01, 0.1, 0.7, 0.25};

Sound gameOver()
{
    Sound s;
    Rng rng(31);
    const int steps[3] = {0, -4, -7}; // A4, F4, D4: down a minor triad
    for (int i = 0; i < 3; ++i) {
        const double f = noteHz(steps[i]);
        play(s, {i * 0.33, 0.32, f, f, 0.25, Wave::Square, kPluck}, rng);
        play(s, {i * 0.33, 0.32, f / 2, f / 2, 0.35, Wave::Sine, kPluck}, rng);
    }
    const double from = noteHz(-8), to = noteHz(-12);
    play(s, {1.0, 1.2, from, to, 0.25, Wave::Square, {0.02, 0.2, 0.6, 0.6}, 5.0, 0.012}, rng);
    play(s, {1.0, 1.2, from / 2, to / 2, 0.4, Wave::Sine, {0.02, 0.2, 0.6, 0.6}}, rng);
    return s;
}

Sound points()
{
    Sound s;
    Rng rng(32);
    const int steps[4] = {15, 19, 22, 27}; // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i) {
        const double f = noteHz(steps[i]), at = i * 0.055;
        const Envelope bell{0.003, 0.4 - at - 0.05, 0.0, 0.03};
        play(s, {at, 0.4 - at, f, f, 0.5, Wave::Sine, bell}, rng);
        play(s, {at, 0.4 - at, f * 2, f * 2, 0.12, Wave::Sine, bell}, rng);
        play(s, {at, 0.12, f, f, 0.08, Wave::Square, {0.003, 0.1, 0.0, 0.01}}, rng);
    }
    return s;
}

Sound rotate()
{
    Sound s;
    Rng rng(33);
    play(s, {0.0, 0.075, 2400, 1100, 0.6, Wave::Sine, {0.001, 0.06, 0.0, 0.01}}, rng);
    play(s, {0.0, 0.05, 700, 400, 0.4, Wave::Sine, {0.001, 0.04, 0.0, 0.005}}, rng);
    play(s, {0.0, 0.008, 1, 1, 0.3, Wave::Noise, {0.0005, 0.007, 0.0, 0.001}}, rng);
    return s;
}

// White noise through two resonant band-passes whose centre sweeps up and back down.
Sound tunnel()
{
    const double length = 0.36;
    Sound s(static_cast<size_t>(length * kRate));
    Rng rng(34);
    double low[2] = {0, 0}, band[2] = {0, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate, x = t / length;
        const double centre = 250 * std::pow(7.0, std::sin(kPi * std::pow(x, 0.7)));
        const double f = 2 * std::sin(kPi * centre / kRate), damping = 0.5;
        double v = rng.unit() * 2 - 1;
        for (int stage = 0; stage < 2; ++stage) {
            const double high = v - low[stage] - damping * band[stage];
            band[stage] += f * high;
            low[stage] += f * band[stage];
            v = band[stage];
        }
        s[i] = v * std::sin(kPi * x) * std::sin(kPi * x);
    }
    return s;
}

Sound newLevel()
{
    Sound s;
    Rng rng(35);
    // G4 C5 E5 G5, E5 G5, then a held C6 over a C major chord.
    const struct {
        double at, length;
        int step;
    } melody[] = {{0.0, 0.12, -2}, {0.13, 0.12, 3},  {0.26, 0.12, 7}, {0.39, 0.26, 10},
                  {0.68, 0.12, 7}, {0.81, 0.12, 10}, {0.94, 0.95, 15}};
    for (const auto& m : melody) {
        const double f = noteHz(m.step);
        const double vib = m.length > 0.5 ? 0.006 : 0.0;
        play(s, {m.at, m.length, f, f, 0.22, Wave::Square, kHeld, 6.0, vib}, rng);
        play(s, {m.at, m.length, f, f, 0.3, Wave::Sine, kHeld, 6.0, vib}, rng);
    }
    for (int step : {3, 7, -9}) { // C5 E5 C4 beneath the last note
        const double f = noteHz(step);
        play(s, {0.94, 0.95, f, f, 0.16, Wave::Sine, {0.05, 0.2, 0.7, 0.4}}, rng);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedata <outdir>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "makedata: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    const struct {
        const char* name;
        Canvas picture;
    } pictures[] = {{"Tiles.bmp", tiles()},         {"Beetle.bmp", beetle()},
                    {"Cursor.bmp", cursor()},       {"Gauge.bmp", gauge()},
                    {"Border1.bmp", lowerBorder()}, {"Border2.bmp", rightBorder()},
                    {"Pause.bmp", pause()}};
    // Peaks stay at or below about -6 dBFS; the tick that plays on every turn is the softest.
    const struct {
        const char* name;
        Sound sound;
        double peak;
    } sounds[] = {{"Gameover.wav", gameOver(), 0.45},
                  {"Points.wav", points(), 0.4},
                  {"Rotate.wav", rotate(), 0.3},
                  {"Tunnel.wav", tunnel(), 0.35},
                  {"NewLevel.wav", newLevel(), 0.45}};
    bool ok = true;
    for (const auto& p : pictures)
        ok = writeBmp(dir / p.name, p.picture) && ok;
    for (const auto& s : sounds)
        ok = writeFile(dir / s.name, finishWav(s.sound, s.peak)) && ok;
    return ok ? 0 : 1;
}
