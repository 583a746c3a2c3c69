// Shared fixture for drawing tests: a 320 x 240 x 16 dummy screen, synthetic
// BMP pictures in a fresh temporary working directory, pixels read back as RGB.
#include "TestScreen.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

void TestScreen::SetUp()
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir = cwd;
    char pattern[] = "/tmp/crawlway-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir = pattern;
    ASSERT_EQ(chdir(tempDir.c_str()), 0);

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_EQ(screen->format->BitsPerPixel, 16);
}

void TestScreen::TearDown()
{
    SDL_Quit();
    screen = nullptr;
    if (!oldDir.empty()) {
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
    }
    if (!tempDir.empty())
        std::filesystem::remove_all(tempDir);
}

void TestScreen::WriteBmp(const std::string& name, int w, int h,
                          const std::function<Rgb(int x, int y)>& paint)
{
    SDL_Surface* picture =
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0x00ff00, 0x0000ff, 0);
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    SDL_LockSurface(picture);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb c = paint(x, y);
            Uint32 value = SDL_MapRGB(picture->format, c.r, c.g, c.b);
            Uint8* p = static_cast<Uint8*>(picture->pixels) + y * picture->pitch + x * 3;
            for (int i = 0; i < 3; ++i)
                p[i] = Uint8(value >> (8 * i)); // little-endian byte order
        }
    }
    SDL_UnlockSurface(picture);
    ASSERT_EQ(SDL_SaveBMP(picture, name.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(picture);
}

void TestScreen::WriteFile(const std::string& name, const std::string& bytes)
{
    FILE* file = fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

void TestScreen::Fill(Rgb colour)
{
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, colour.r, colour.g, colour.b));
}

Rgb TestScreen::Pixel(int x, int y) const
{
    SDL_LockSurface(screen);
    const Uint8* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
    Uint32 value = reinterpret_cast<const Uint16*>(row)[x];
    SDL_UnlockSurface(screen);
    Rgb c;
    SDL_GetRGB(value, screen->format, &c.r, &c.g, &c.b);
    return c;
}

Rgb TestScreen::Shown(Rgb colour) const
{
    Rgb c;
    SDL_GetRGB(SDL_MapRGB(screen->format, colour.r, colour.g, colour.b), screen->format, &c.r, &c.g,
               &c.b);
    return c;
}
