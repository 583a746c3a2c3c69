// Picture loading, the magenta colour key, and drawing of sprites and sprite sheets.
#include "LoadImage.h"
#include "Sprite.h"
#include "SpriteAnim.h"
#include "TestScreen.h"
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{

const Rgb Background = {0, 96, 48};

class GfxTest : public TestScreen
{
};

// A strip of 1 x 1 patches, magenta among colours that are not quite magenta
// (each still distinct from it on the 16-bit screen).
const std::vector<Rgb> StripColours = {
    {255, 0, 255},   {255, 0, 240}, {240, 0, 255}, {255, 8, 255}, {0, 0, 0},
    {255, 255, 255}, {255, 0, 0},   {0, 0, 255},   {255, 255, 0}, {8, 0, 8},
};

TEST_F(GfxTest, MagentaIsTransparentAndEveryOtherColourIsDrawn)
{
    const int n = int(StripColours.size());
    WriteBmp("Strip.bmp", n, 2, [](int x, int) { return StripColours[x]; });
    SDL_Surface* picture = LoadImage("Strip.bmp");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, n);
    EXPECT_EQ(picture->h, 2);
    // Converted once, so drawing needs no conversion.
    EXPECT_EQ(picture->format->BitsPerPixel, screen->format->BitsPerPixel);

    Fill(Background);
    SDL_Rect at = {40, 30, 0, 0};
    SDL_UpperBlit(picture, nullptr, screen, &at);
    for (int x = 0; x < n; ++x) {
        SCOPED_TRACE(testing::Message() << "colour " << StripColours[x]);
        Rgb expected = StripColours[x] == Magenta ? Shown(Background) : Shown(StripColours[x]);
        EXPECT_EQ(Pixel(40 + x, 30), expected);
        EXPECT_EQ(Pixel(40 + x, 31), expected);
    }
    SDL_FreeSurface(picture);
}

// An 8-bit BMP whose pixel (x, y) is palette entry x.
std::string PaletteBmp(const std::vector<Rgb>& palette, int height)
{
    const int width = int(palette.size()), row = (width + 3) / 4 * 4;
    const size_t pixelsAt = 54 + 4 * palette.size();
    std::string bytes(pixelsAt + size_t(row) * height, '\0');
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char(value >> 8 * i & 0xff);
    };
    bytes.replace(0, 2, "BM");
    put(2, uint32_t(bytes.size()), 4);
    put(10, uint32_t(pixelsAt), 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(46, uint32_t(palette.size()), 4);
    for (size_t i = 0; i < palette.size(); ++i)
        put(54 + 4 * i, palette[i].b | palette[i].g << 8 | palette[i].r << 16, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes[pixelsAt + size_t(y) * row + x] = char(x);
    return bytes;
}

// Tools save pictures of few colours with a palette. Only an entry that is
// exactly magenta is transparent, however near to it another entry is.
TEST_F(GfxTest, InAPalettePictureOnlyExactMagentaIsTransparent)
{
    const Rgb sand = {224, 208, 176}, black = {0, 0, 0}, slate = {30, 60, 90},
              pink = {250, 10, 250};
    const std::vector<std::pair<const char*, std::vector<Rgb>>> cases = {
        {"no magenta, sand nearest to it", {black, sand, slate}},
        {"no magenta, a pink close to it", {pink, slate}},
        {"magenta among other colours", {sand, Magenta, slate}},
        {"magenta twice", {Magenta, sand, Magenta, black}},
    };
    for (const auto& [what, palette] : cases) {
        SCOPED_TRACE(what);
        WriteFile("Palette.bmp", PaletteBmp(palette, 2));
        SDL_Surface* picture = LoadImage("Palette.bmp");
        ASSERT_NE(picture, nullptr) << SDL_GetError();
        Fill(Background);
        SDL_Rect at = {10, 20, 0, 0};
        SDL_UpperBlit(picture, nullptr, screen, &at);
        for (int x = 0; x < int(palette.size()); ++x) {
            SCOPED_TRACE(testing::Message() << "entry " << x << " " << palette[x]);
            const Rgb expected = palette[x] == Magenta ? Shown(Background) : Shown(palette[x]);
            EXPECT_EQ(Pixel(10 + x, 20), expected);
            EXPECT_EQ(Pixel(10 + x, 21), expected);
        }
        SDL_FreeSurface(picture);
    }
}

// A BMP of `bits` per pixel with colour masks (BI_BITFIELDS), its pixel
// (x, 0) and (x, 1) the raw value pixels[x]. With an alpha mask it has the
// 108-byte header image editors write for transparency.
std::string MaskedBmp(int bits, Uint32 r, Uint32 g, Uint32 b, Uint32 a,
                      const std::vector<Uint32>& pixels)
{
    const int width = int(pixels.size()), height = 2, bytes = bits / 8;
    const int row = (width * bytes + 3) / 4 * 4;
    const size_t infoSize = a ? 108 : 40, pixelsAt = 14 + infoSize + (a ? 0 : 12);
    std::string out(pixelsAt + size_t(row) * height, '\0');
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out[at + i] = char(value >> 8 * i & 0xff);
    };
    out.replace(0, 2, "BM");
    put(2, uint32_t(out.size()), 4);
    put(10, uint32_t(pixelsAt), 4);
    put(14, uint32_t(infoSize), 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, uint32_t(bits), 2);
    put(30, 3, 4); // BI_BITFIELDS
    put(54, r, 4);
    put(58, g, 4);
    put(62, b, 4);
    if (a)
        put(66, a, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(pixelsAt + size_t(y) * row + size_t(x) * bytes, pixels[x], bytes);
    return out;
}

// Near enough to `wanted` for a 16-bit screen, and not the background.
void ExpectDrawnNear(Rgb seen, Rgb wanted, Rgb background)
{
    EXPECT_NE(seen, background);
    EXPECT_LE(std::abs(seen.r - wanted.r), 8) << seen;
    EXPECT_LE(std::abs(seen.g - wanted.g), 8) << seen;
    EXPECT_LE(std::abs(seen.b - wanted.b), 8) << seen;
}

// A 16-bit screen keeps 5 or 6 bits a colour, so colours next to magenta
// round to the screen's magenta. Only the picture's exact magenta may turn
// transparent; its neighbours are drawn, in whichever format they come.
TEST_F(GfxTest, OnlyExactMagentaIsTransparentWhereverItsNeighboursRound)
{
    struct Case {
        const char* what;
        std::string bmp;
        std::vector<Rgb> colours; // as the file holds them; magenta where transparent
    };
    const Rgb pink = {254, 0, 255}, pink2 = {255, 3, 252}, pink3 = {248, 0, 248};
    const auto rgb24 = [](const std::vector<Rgb>& colours) {
        std::vector<Uint32> raw;
        for (Rgb c : colours)
            raw.push_back(Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b);
        return raw;
    };
    const std::vector<Rgb> near = {pink, Magenta, pink2, pink3, {10, 20, 30}};
    const std::vector<Case> cases = {
        {"24-bit", MaskedBmp(24, 0xff0000, 0xff00, 0xff, 0, rgb24(near)), near},
        {"32-bit", MaskedBmp(32, 0xff0000, 0xff00, 0xff, 0, rgb24(near)), near},
        // 5-6-5: 0xf81f is the picture's magenta; one step of red or green
        // less or more is not.
        {"16-bit",
         MaskedBmp(16, 0xf800, 0x07e0, 0x001f, 0, {0xf01f, 0xf81f, 0xf83f, 0xf81e}),
         {{247, 0, 255}, Magenta, {255, 4, 255}, {255, 0, 247}}},
        {"palette", PaletteBmp(near, 2), near},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("Near.bmp", c.bmp);
        SDL_Surface* picture = LoadImage("Near.bmp");
        ASSERT_NE(picture, nullptr) << SDL_GetError();
        Fill(Background);
        SDL_Rect at = {10, 20, 0, 0};
        SDL_UpperBlit(picture, nullptr, screen, &at);
        for (int x = 0; x < int(c.colours.size()); ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << " " << c.colours[x]);
            if (c.colours[x] == Magenta)
                EXPECT_EQ(Pixel(10 + x, 21), Shown(Background));
            else
                ExpectDrawnNear(Pixel(10 + x, 21), c.colours[x], Shown(Background));
        }
        SDL_FreeSurface(picture);
    }
}

// A picture saved with an alpha channel: what is less than half opaque is
// transparent, the rest drawn in its own colour, unblended. A 32-bit picture
// whose fourth byte is 0 throughout was written without transparency.
TEST_F(GfxTest, AnAlphaChannelIsTransparentBelowHalf)
{
    const Rgb red = {200, 0, 0}, green = {0, 160, 0}, blue = {0, 0, 200}, grey = {90, 90, 90};
    const auto argb = [](Uint8 alpha, Rgb c) {
        return Uint32(alpha) << 24 | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
    };
    WriteFile("Alpha.bmp", MaskedBmp(32, 0xff0000, 0xff00, 0xff, 0xff000000,
                                     {argb(255, red), argb(0, green), argb(127, blue),
                                      argb(128, grey), argb(255, Magenta)}));
    WriteFile("NoAlpha.bmp", MaskedBmp(32, 0xff0000, 0xff00, 0xff, 0xff000000,
                                       {argb(0, red), argb(0, green), argb(0, Magenta)}));
    const std::vector<std::pair<const char*, std::vector<std::optional<Rgb>>>> cases = {
        {"Alpha.bmp", {red, std::nullopt, std::nullopt, grey, std::nullopt}},
        {"NoAlpha.bmp", {red, green, std::nullopt}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        SDL_Surface* picture = LoadImage(name);
        ASSERT_NE(picture, nullptr) << SDL_GetError();
        Fill(Background);
        SDL_Rect at = {10, 20, 0, 0};
        SDL_UpperBlit(picture, nullptr, screen, &at);
        for (int x = 0; x < int(expected.size()); ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x);
            EXPECT_EQ(Pixel(10 + x, 20), expected[x] ? Shown(*expected[x]) : Shown(Background));
        }
        SDL_FreeSurface(picture);
    }
}

TEST_F(GfxTest, MissingOrUnreadablePictureGivesNull)
{
    WriteFile("Text.bmp", "this is not a picture, just some text long enough to be read");
    WriteFile("Empty.bmp", "");
    WriteFile("Truncated.bmp", "BM\x36\x00\x00\x00");
    for (const char* name : {"Missing.bmp", "Text.bmp", "Empty.bmp", "Truncated.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadImage(name), nullptr);
    }
}

TEST_F(GfxTest, SpriteDrawsItsWholePictureAtItsPosition)
{
    const Rgb edge = {200, 40, 0}, inside = {40, 40, 200};
    WriteBmp("Box.bmp", 6, 5,
             [&](int x, int y) { return x == 0 || y == 0 || x == 5 || y == 4 ? edge : inside; });
    CSprite sprite("Box.bmp");
    ASSERT_NE(sprite.m_image, nullptr);
    EXPECT_EQ(sprite.m_width, 6);
    EXPECT_EQ(sprite.m_height, 5);

    // The size fields play no part in drawing: the whole surface is drawn.
    sprite.m_width = 1;
    sprite.m_height = 1;
    sprite.m_x = 100;
    sprite.m_y = 50;
    Fill(Background);
    sprite.Draw(screen);
    for (int y = 49; y <= 55; ++y) {
        for (int x = 99; x <= 106; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            bool covered = x >= 100 && x <= 105 && y >= 50 && y <= 54;
            bool onEdge = x == 100 || x == 105 || y == 50 || y == 54;
            Rgb expected = !covered ? Background : onEdge ? edge : inside;
            EXPECT_EQ(Pixel(x, y), Shown(expected));
        }
    }
}

TEST_F(GfxTest, SpriteWithoutPictureHasNoSizeAndDrawsNothing)
{
    CSprite sprite("Missing.bmp");
    EXPECT_EQ(sprite.m_image, nullptr);
    EXPECT_EQ(sprite.m_width, 0);
    EXPECT_EQ(sprite.m_height, 0);
    sprite.m_x = 0;
    sprite.m_y = 0;
    Fill(Background);
    sprite.Draw(screen);
    EXPECT_EQ(Pixel(0, 0), Shown(Background));

    // A sheet without picture still counts its frames.
    CSpriteAnim sheet("Missing.bmp", 4, 2);
    EXPECT_EQ(sheet.m_image, nullptr);
    EXPECT_EQ(sheet.m_width, 0);
    EXPECT_EQ(sheet.m_height, 0);
    sheet.m_x = 0;
    sheet.m_y = 0;
    sheet.m_animate = true;
    sheet.Draw(screen);
    EXPECT_EQ(sheet.m_frame, 1);
    EXPECT_EQ(Pixel(0, 0), Shown(Background));
}

// Sheet of 3 columns x 4 frames, 10 x 8 pixel cells, each cell its own colour.
Rgb SheetColour(int column, int frame)
{
    return {Uint8(40 + 64 * column), Uint8(20 + 48 * frame), 120};
}

class SpriteAnimTest : public TestScreen
{
  protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        WriteBmp("Sheet.bmp", 30, 32, [](int x, int y) { return SheetColour(x / 10, y / 8); });
    }

    // True when the whole 10 x 8 cell at (x, y) shows the sheet's cell (column, frame).
    void ExpectCell(int x, int y, int column, int frame)
    {
        SCOPED_TRACE(testing::Message() << "cell column " << column << " frame " << frame);
        Rgb expected = Shown(SheetColour(column, frame));
        EXPECT_EQ(Pixel(x, y), expected);
        EXPECT_EQ(Pixel(x + 9, y), expected);
        EXPECT_EQ(Pixel(x, y + 7), expected);
        EXPECT_EQ(Pixel(x + 9, y + 7), expected);
        // Only one cell is drawn.
        EXPECT_EQ(Pixel(x + 10, y), Shown(Background));
        EXPECT_EQ(Pixel(x, y + 8), Shown(Background));
    }
};

TEST_F(SpriteAnimTest, ConstructorsDivideThePictureIntoCells)
{
    CSpriteAnim one("Sheet.bmp");
    EXPECT_EQ(one.m_frameCount, 1);
    EXPECT_EQ(one.m_columnCount, 1);
    EXPECT_EQ(one.m_width, 30);
    EXPECT_EQ(one.m_height, 32);

    CSpriteAnim frames("Sheet.bmp", 4);
    EXPECT_EQ(frames.m_frameCount, 4);
    EXPECT_EQ(frames.m_columnCount, 1);
    EXPECT_EQ(frames.m_width, 30);
    EXPECT_EQ(frames.m_height, 8);

    CSpriteAnim grid("Sheet.bmp", 4, 3);
    EXPECT_EQ(grid.m_frameCount, 4);
    EXPECT_EQ(grid.m_columnCount, 3);
    EXPECT_EQ(grid.m_width, 10);
    EXPECT_EQ(grid.m_height, 8);
    for (const CSpriteAnim* sheet : {&one, &frames, &grid}) {
        EXPECT_EQ(sheet->m_frame, 0);
        EXPECT_EQ(sheet->m_column, 0);
        EXPECT_FALSE(sheet->m_animate);
    }
}

TEST_F(SpriteAnimTest, DrawsTheCellOfItsColumnAndFrame)
{
    CSpriteAnim sheet("Sheet.bmp", 4, 3);
    sheet.m_x = 50;
    sheet.m_y = 60;
    for (int column = 0; column < 3; ++column) {
        for (int frame = 0; frame < 4; ++frame) {
            sheet.m_column = column;
            sheet.m_frame = frame;
            Fill(Background);
            sheet.Draw(screen);
            ExpectCell(50, 60, column, frame);
        }
    }
}

TEST_F(SpriteAnimTest, AnimationAdvancesOneFramePerDrawAndWraps)
{
    CSpriteAnim sheet("Sheet.bmp", 4, 3);
    sheet.m_x = 7;
    sheet.m_y = 9;
    sheet.m_column = 2;
    sheet.m_animate = true;
    for (int frame : {0, 1, 2, 3, 0, 1}) {
        Fill(Background);
        sheet.Draw(screen);
        ExpectCell(7, 9, 2, frame);
        EXPECT_EQ(sheet.m_frame, (frame + 1) % 4);
    }
}

TEST_F(SpriteAnimTest, WithoutAnimationTheSameCellIsDrawnEveryTime)
{
    CSpriteAnim sheet("Sheet.bmp", 4, 3);
    sheet.m_x = 200;
    sheet.m_y = 100;
    sheet.m_column = 1;
    sheet.m_frame = 2;
    for (int i = 0; i < 5; ++i) {
        Fill(Background);
        sheet.Draw(screen);
        ExpectCell(200, 100, 1, 2);
        EXPECT_EQ(sheet.m_frame, 2);
    }
}

TEST_F(SpriteAnimTest, LeftOverRowsAtTheBottomAreNeverShown)
{
    // 70 rows in 4 frames: cells of 17 rows; rows 68 and 69 belong to no frame.
    const Rgb leftOver = {250, 250, 250};
    WriteBmp("Tall.bmp", 5, 70,
             [&](int, int y) { return y >= 68 ? leftOver : SheetColour(0, y / 17); });
    CSpriteAnim sheet("Tall.bmp", 4);
    EXPECT_EQ(sheet.m_height, 17);
    EXPECT_EQ(sheet.m_width, 5);
    sheet.m_x = 100;
    sheet.m_y = 100;
    sheet.m_animate = true;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        Fill(Background);
        sheet.Draw(screen);
        EXPECT_EQ(Pixel(100, 100), Shown(SheetColour(0, frame)));
        EXPECT_EQ(Pixel(104, 116), Shown(SheetColour(0, frame)));
        EXPECT_EQ(Pixel(100, 117), Shown(Background));
    }
}

} // namespace
