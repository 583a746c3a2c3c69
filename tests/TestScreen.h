// Shared fixture for drawing tests: a 320 x 240 x 16 dummy screen, synthetic
// BMP pictures in a fresh temporary working directory, pixels read back as RGB.
#pragma once

#include <SDL.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

struct Rgb {
    Uint8 r, g, b;
};

inline bool operator==(Rgb a, Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline bool operator!=(Rgb a, Rgb b)
{
    return !(a == b);
}

inline std::ostream& operator<<(std::ostream& out, Rgb c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

const Rgb Magenta = {255, 0, 255};

class TestScreen : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a 24-bit BMP of w x h pixels into the temporary directory.
    void WriteBmp(const std::string& name, int w, int h,
                  const std::function<Rgb(int x, int y)>& paint);
    void WriteFile(const std::string& name, const std::string& bytes);

    void Fill(Rgb colour);
    Rgb Pixel(int x, int y) const;
    // The colour as the 16-bit screen keeps it, to compare with Pixel.
    Rgb Shown(Rgb colour) const;

    SDL_Surface* screen = nullptr;

  private:
    std::string oldDir;
    std::string tempDir;
};
