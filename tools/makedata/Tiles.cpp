// makedata: the tile sheet, every kind of path tile at its four rotations.
#include "Canvas.h"
#include "Products.h"

namespace
{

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

} // namespace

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
