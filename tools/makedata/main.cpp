// makedata: draws Crawlway's pictures and synthesises its sounds; run as `makedata <outdir>`.
#include "Canvas.h"
#include "Products.h"
#include <cstdio>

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
