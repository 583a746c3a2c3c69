// The files in data/ against the layouts the game relies on, so that a change
// to the art or the sounds cannot break the game silently.
#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

const std::string DataDir = CRAWLWAY_SOURCE_DIR "/data/";

struct Picture {
    SDL_Surface* surface;
    explicit Picture(const char* name) : surface(SDL_LoadBMP((DataDir + name).c_str())) {}
    ~Picture()
    {
        SDL_FreeSurface(surface);
    }
    // The colour at (x, y) as 0xRRGGBB, whatever the file's pixel format.
    Uint32 At(int x, int y) const
    {
        SDL_Surface* s = surface;
        SDL_LockSurface(s);
        const Uint8* p =
            static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
        Uint32 value = 0;
        memcpy(&value, p, s->format->BytesPerPixel);
        SDL_UnlockSurface(s);
        Uint8 r, g, b;
        SDL_GetRGB(value, s->format, &r, &g, &b);
        return Uint32(r) << 16 | Uint32(g) << 8 | b;
    }
    bool Transparent(int x, int y) const
    {
        return At(x, y) == 0xFF00FF;
    }
    int TransparentIn(int x0, int y0, int w, int h) const
    {
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                count += Transparent(x, y);
        return count;
    }
};

struct Layout {
    const char* name;
    int width, height;
};

} // namespace

TEST(Data, PicturesHaveTheSizesTheScreenLayoutNeeds)
{
    // Tiles: 9 x 4 frames of 36 x 36. Beetle: 4 x 4 frames of 8 x 8, whose
    // middle is the point the rules follow. Cursor: 4 tile-sized frames in one
    // column. Gauge at (290, 159) inside the right strip, its well under the
    // bar lines. Strips below (0, 216) and right of (288, 0) the playfield.
    const Layout layouts[] = {
        {"Tiles.bmp", 324, 144}, {"Beetle.bmp", 32, 32},   {"Cursor.bmp", 36, 144},
        {"Gauge.bmp", 28, 56},   {"Border1.bmp", 320, 24}, {"Border2.bmp", 32, 216},
        {"Pause.bmp", 60, 30},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Picture picture(layout.name);
        ASSERT_NE(picture.surface, nullptr) << SDL_GetError();
        EXPECT_EQ(picture.surface->w, layout.width);
        EXPECT_EQ(picture.surface->h, layout.height);
    }
}

TEST(Data, MagentaOnlyWhereThePictureIsMeantToBeSeeThrough)
{
    // Tiles and strips are opaque: the background must not show through the
    // playfield or its frame.
    for (const char* name : {"Tiles.bmp", "Border1.bmp", "Border2.bmp"}) {
        SCOPED_TRACE(name);
        Picture picture(name);
        ASSERT_NE(picture.surface, nullptr);
        EXPECT_EQ(picture.TransparentIn(0, 0, picture.surface->w, picture.surface->h), 0);
    }

    // The cursor is a frame: the tile under it shows through its middle.
    Picture cursor("Cursor.bmp");
    ASSERT_NE(cursor.surface, nullptr);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(cursor.TransparentIn(10, 36 * frame + 10, 16, 16), 16 * 16);
        EXPECT_LT(cursor.TransparentIn(0, 36 * frame, 36, 36), 36 * 36);
    }

    // Every beetle frame has a body and a see-through surround.
    Picture beetle("Beetle.bmp");
    ASSERT_NE(beetle.surface, nullptr);
    for (int column = 0; column < 4; ++column) {
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(testing::Message() << "column " << column << " frame " << frame);
            const int transparent = beetle.TransparentIn(8 * column, 8 * frame, 8, 8);
            EXPECT_GT(transparent, 0);
            EXPECT_LT(transparent, 8 * 8 / 2);
            EXPECT_FALSE(beetle.Transparent(8 * column + 3, 8 * frame + 3));
        }
    }

    // The gauge's well, where the game draws the yellow bar, is solid.
    Picture gauge("Gauge.bmp");
    ASSERT_NE(gauge.surface, nullptr);
    EXPECT_EQ(gauge.TransparentIn(6, 12, 7, 39), 0);
    Picture pause("Pause.bmp");
    ASSERT_NE(pause.surface, nullptr);
    EXPECT_EQ(pause.TransparentIn(20, 10, 20, 10), 0);
}

TEST(Data, SoundsAre22050HzMono16Bit)
{
    for (const char* name :
         {"Gameover.wav", "Points.wav", "Rotate.wav", "Tunnel.wav", "NewLevel.wav"}) {
        SCOPED_TRACE(name);
        SDL_AudioSpec sound;
        Uint8* samples = nullptr;
        Uint32 length = 0;
        ASSERT_NE(SDL_LoadWAV((DataDir + name).c_str(), &sound, &samples, &length), nullptr)
            << SDL_GetError();
        EXPECT_EQ(sound.freq, 22050);
        EXPECT_EQ(sound.format, AUDIO_S16LSB);
        EXPECT_EQ(sound.channels, 1);
        EXPECT_GT(length, 0u);
        // Not clipped: no sample reaches full scale.
        int peak = 0;
        for (Uint32 i = 0; i + 1 < length; i += 2) {
            const int sample = Sint16(samples[i] | samples[i + 1] << 8);
            peak = std::max(peak, std::abs(sample));
        }
        EXPECT_LT(peak, 32000);
        SDL_FreeWAV(samples);
    }
}

TEST(Data, FontIsThereWithItsLicence)
{
    for (const char* name : {"arial.ttf", "arial.ttf.LICENSE"}) {
        SDL_RWops* file = SDL_RWFromFile((DataDir + name).c_str(), "rb");
        EXPECT_NE(file, nullptr) << name;
        if (file)
            SDL_RWclose(file);
    }
}
