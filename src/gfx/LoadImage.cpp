// The one image-loading sequence shared by every picture of the game.
#include "gfx/LoadImage.h"
#include "gfx/LittleEndian.h"
#include "gfx/Reason.h"
#include "platform/Platform.h"
#include <cstdint>
#include <string>

namespace
{

// SDL allocates width x height pixels before it reads the first one, so the
// header is judged first. False, with SDL's error set, for a size beyond the
// limit or a header that promises more bytes than the file has. What is not a
// BMP header at all is left to SDL, whose reason says so. The stream is left
// at its start, so that SDL reads the file through the same stream.
bool HeaderFits(SDL_RWops* stream)
{
    const int64_t fileSize = SDL_RWseek(stream, 0, RW_SEEK_END);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (fileSize < 0)
        return true;
    // The 14-byte file header and the fields of the info header up to the compression.
    Uint8 header[34] = {};
    const int got = SDL_RWread(stream, header, 1, sizeof header);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (got < 26 || header[0] != 'B' || header[1] != 'M')
        return true;

    const uint32_t pixelOffset = Read32(header + 10);
    const uint32_t infoSize = Read32(header + 14);
    if (14 + int64_t(infoSize) > fileSize) {
        SetReason("the header claims %lld bytes, the file has %lld", 14 + (long long)infoSize,
                  (long long)fileSize);
        return false;
    }
    // The oldest header, of 12 bytes, has 16-bit sizes; every later one 32-bit
    // sizes, a negative height meaning rows from the top down.
    int64_t width, height;
    uint32_t bits, compression;
    if (infoSize == 12) {
        width = Read16(header + 18);
        height = Read16(header + 20);
        bits = Read16(header + 24);
        compression = 0;
    } else {
        width = int32_t(Read32(header + 18));
        height = int32_t(Read32(header + 22));
        bits = Read16(header + 28);
        compression = Read32(header + 30);
    }
    if (height < 0)
        height = -height;
    if (width < 1 || width > PictureSideLimit || height < 1 || height > PictureSideLimit) {
        SetReason("the header claims %lld x %lld pixels, the game takes 1 to %d a side",
                  (long long)width, (long long)height, PictureSideLimit);
        return false;
    }
    // Uncompressed rows (plain or with colour masks) are padded to 4 bytes;
    // run-length encoded pixels have no size to check beyond the picture's.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const int64_t pixelBytes = (width * bits + 31) / 32 * 4 * height;
    if (uncompressed && pixelOffset + pixelBytes > fileSize) {
        SetReason("the header claims %lld bytes, the file has %lld",
                  (long long)(pixelOffset + pixelBytes), (long long)fileSize);
        return false;
    }
    return true;
}

// Magenta becomes the colour key. In a palette picture only an entry that is
// exactly (255, 0, 255) is: SDL_MapRGB would give the entry nearest to it, an
// ordinary colour of a picture without magenta. (A second magenta entry is
// transparent too once converted, as the display format has one magenta.)
void SetMagentaKey(SDL_Surface* picture)
{
    const SDL_Palette* palette = picture->format->palette;
    if (!palette) {
        SDL_SetColorKey(picture, SDL_SRCCOLORKEY, SDL_MapRGB(picture->format, 255, 0, 255));
        return;
    }
    for (int i = 0; i < palette->ncolors; ++i) {
        const SDL_Color& c = palette->colors[i];
        if (c.r == 255 && c.g == 0 && c.b == 255) {
            SDL_SetColorKey(picture, SDL_SRCCOLORKEY, Uint32(i));
            return;
        }
    }
}

} // namespace

SDL_Surface* LoadImage(const char* fileName)
{
    SDL_RWops* stream = PlatformOpenDataFile(fileName);
    if (!stream)
        return nullptr;
    if (!HeaderFits(stream)) {
        SDL_RWclose(stream);
        return nullptr;
    }
    // The SDL layer clears its error when it starts to load. A picture that
    // loads leaves the error as it was, so that the reason for one that failed
    // before it (the gauge loads three in a row) is still there to report.
    const std::string earlierError = SDL_GetError();
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (!loaded)
        return nullptr;
    SetReason("%s", earlierError.c_str());

    // The key is set in the file's own format; the conversion into the
    // display's format keeps magenta transparent.
    SetMagentaKey(loaded);
    SDL_Surface* converted = PlatformDisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

bool PictureCovers(const SDL_Surface* picture, int width, int height)
{
    if (picture->w >= width && picture->h >= height)
        return true;
    SetReason("the picture is %d x %d pixels, the game needs at least %d x %d", picture->w,
              picture->h, width, height);
    return false;
}
