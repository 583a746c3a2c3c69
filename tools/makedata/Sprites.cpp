// makedata: the beetle and the cursor, and the panels around the playfield: the
// gauge, the two border strips and the pause sign.
#include "Canvas.h"
#include "Products.h"
#include <algorithm>

namespace
{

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

} // namespace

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

namespace
{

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

} // namespace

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
