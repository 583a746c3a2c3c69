// The one image-loading sequence shared by every picture of the game: the
// header judged, the BMP read, transparency made a colour key, the result
// converted once to the display's format.
#include "gfx/LoadImage.h"
#include "gfx/LittleEndian.h"
#include "gfx/Reason.h"
#include "platform/Platform.h"
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// SDL allocates width x height pixels before it reads the first one, so the
// header is judged first. False, with SDL's error set, for a size beyond the
// limit or a header that promises more bytes than the file has. What is not a
// BMP header at all is left to SDL, whose reason says so. The stream is left
// at its start, so that SDL reads the file through the same stream.
bool HeaderFits(SDL_RWops* stream, Uint32* alphaMask)
{
    const int64_t fileSize = SDL_RWseek(stream, 0, RW_SEEK_END);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (fileSize < 0)
        return true;
    // The 14-byte file header and the fields of the info header up to the
    // alpha mask of the larger headers.
    Uint8 header[70] = {};
    const int got = SDL_RWread(stream, header, 1, sizeof header);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (fileSize == 0) {
        SetReason("the file is empty");
        return false;
    }
    if (got < 2 || header[0] != 'B' || header[1] != 'M')
        return true;
    if (got < 26) {
        SetReason("the file has %lld bytes, fewer than a BMP picture's header",
                  (long long)fileSize);
        return false;
    }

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
        // A 32-bit picture's fourth byte is its alpha unless a larger header
        // says otherwise. Classic SDL reads no alpha mask at all, so the game
        // reads it here, for both SDL layers to agree.
        if (bits == 32)
            *alphaMask = (compression == 3 || compression == 6) && infoSize >= 56 && got >= 70
                             ? Read32(header + 66)
                         : compression == 0 ? 0xff000000
                                            : 0;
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

// The pixel value at (x, y) of a locked surface of any depth.
Uint32 RawPixel(const SDL_Surface* surface, int x, int y)
{
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                     x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2:
        return *reinterpret_cast<const Uint16*>(p);
    case 3:
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                               : p[2] | p[1] << 8 | p[0] << 16;
    default:
        return *reinterpret_cast<const Uint32*>(p);
    }
}

// Which pixels of the picture as loaded are transparent: magenta in the
// picture's own format (in a palette picture only an entry that is exactly
// (255, 0, 255), never the entry nearest to it; in a 16-bit picture the
// largest red and blue without green), and, in a picture with an alpha
// channel, every pixel less than half opaque. Tools that write 32-bit
// pictures without transparency often leave the fourth byte 0 throughout:
// such a picture is opaque.
std::vector<bool> TransparentPixels(SDL_Surface* loaded, Uint32 fileAlphaMask)
{
    const SDL_PixelFormat* format = loaded->format;
    const Uint32 alphaMask = format->Amask                ? format->Amask
                             : format->BitsPerPixel == 32 ? fileAlphaMask
                                                          : 0;
    int alphaShift = 0;
    while (alphaMask && !(alphaMask >> alphaShift & 1))
        ++alphaShift;
    const Uint32 halfOpaque = ((alphaMask >> alphaShift) + 1) / 2;
    std::vector<bool> transparent(size_t(loaded->w) * size_t(loaded->h));
    std::vector<bool> magentaEntry(256);
    if (format->palette)
        for (int i = 0; i < format->palette->ncolors && i < 256; ++i) {
            const SDL_Color& c = format->palette->colors[i];
            magentaEntry[i] = c.r == 255 && c.g == 0 && c.b == 255;
        }
    const Uint32 colour = format->Rmask | format->Gmask | format->Bmask;
    const Uint32 magenta = SDL_MapRGB(loaded->format, 255, 0, 255) & colour;
    SDL_LockSurface(loaded);
    bool alpha = false;
    for (int y = 0; y < loaded->h && !alpha && alphaMask; ++y)
        for (int x = 0; x < loaded->w && !alpha; ++x)
            alpha = (RawPixel(loaded, x, y) & alphaMask) != 0;
    for (int y = 0; y < loaded->h; ++y)
        for (int x = 0; x < loaded->w; ++x) {
            const Uint32 pixel = RawPixel(loaded, x, y);
            transparent[size_t(y) * loaded->w + x] =
                format->palette ? pixel < 256 && magentaEntry[pixel]
                                : (pixel & colour) == magenta ||
                                      (alpha && (pixel & alphaMask) >> alphaShift < halfOpaque);
        }
    SDL_UnlockSurface(loaded);
    return transparent;
}

// The picture as 32-bit RGB whose transparent pixels are exactly magenta and
// carry it as their colour key, every other pixel opaque. The key is decided
// before the conversion to the display's format: a 16-bit screen keeps 5 or 6
// bits of each colour, and every colour that rounds to its magenta would turn
// transparent with it. So an opaque colour that would round to it gets the
// nearest green that does not: (254, 0, 255) is drawn as (254, 4, 255) on a
// 16-bit screen.
SDL_Surface* KeyMagenta(SDL_Surface* loaded, Uint32 fileAlphaMask)
{
    const std::vector<bool> transparent = TransparentPixels(loaded, fileAlphaMask);
    SDL_Surface* keyed = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x00ff0000,
                                              0x0000ff00, 0x000000ff, 0);
    if (!keyed)
        return nullptr;
    // Copied without blending, whatever alpha the picture has.
    SDL_SetAlpha(loaded, 0, 255);
    SDL_SetColorKey(loaded, 0, 0);
    if (SDL_BlitSurface(loaded, nullptr, keyed, nullptr) < 0) {
        SDL_FreeSurface(keyed);
        return nullptr;
    }
    const SDL_Surface* display = SDL_GetVideoSurface();
    const SDL_PixelFormat* shown = display ? display->format : nullptr;
    const Uint32 shownMagenta = shown ? SDL_MapRGB(shown, 255, 0, 255) : 0;
    const Uint32 magenta = 0xff00ff;
    SDL_LockSurface(keyed);
    for (int y = 0; y < keyed->h; ++y) {
        Uint32* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(keyed->pixels) + y * keyed->pitch);
        for (int x = 0; x < keyed->w; ++x) {
            if (transparent[size_t(y) * keyed->w + x]) {
                row[x] = magenta;
                continue;
            }
            Uint32 rgb = row[x] & 0xffffff;
            const Uint8 r = Uint8(rgb >> 16), b = Uint8(rgb);
            Uint8 g = Uint8(rgb >> 8);
            while (g < 255 &&
                   (rgb == magenta || (shown && SDL_MapRGB(shown, r, g, b) == shownMagenta)))
                rgb = Uint32(r) << 16 | Uint32(++g) << 8 | b;
            row[x] = rgb;
        }
    }
    SDL_UnlockSurface(keyed);
    SDL_SetColorKey(keyed, SDL_SRCCOLORKEY, magenta);
    return keyed;
}

} // namespace

SDL_Surface* LoadImage(const char* fileName)
{
    SDL_RWops* stream = PlatformOpenDataFile(fileName);
    if (!stream)
        return nullptr;
    Uint32 alphaMask = 0;
    if (!HeaderFits(stream, &alphaMask)) {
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

    SDL_Surface* keyed = KeyMagenta(loaded, alphaMask);
    SDL_FreeSurface(loaded);
    if (!keyed)
        return nullptr;
    SDL_Surface* converted = PlatformDisplayFormat(keyed);
    SDL_FreeSurface(keyed);
    // The conversions set errors of their own on the way, even when they succeed.
    if (converted)
        SetReason("%s", earlierError.c_str());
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
