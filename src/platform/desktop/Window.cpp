// The desktop's window: the game's name and icon, the switch between full
// screen and a window, and showing only the frames that changed, since the
// SDL layer scales every frame shown to the window, which costs far more
// than drawing it.
#include "platform/IconGrid.h"
#include "platform/Platform.h"
#include "platform/desktop/Desktop.h"
#include <cstring>
#include <vector>

namespace
{

// The flags the game opens its display with.
const Uint32 DisplayFlags = SDL_HWSURFACE | SDL_DOUBLEBUF;

// The screen's bytes as last shown; emptied when the window must be painted
// anew, so that the next frame is shown whatever it holds.
std::vector<Uint8> shown;

// Frames left in which the window's size is checked now and then.
int settleFrames = 0;

// False on SDL's dummy driver, whose screen nothing can cover.
bool coverable = true;

} // namespace

void ForgetShownFrame()
{
    shown.clear();
}

void SettleWindow()
{
    // Three seconds, at 60 frames a second.
    settleFrames = 180;
    if (KeepWholeFactor(true))
        shown.clear();
}

void ToggleFullScreen()
{
    // SDL_WM_ToggleFullScreen leaves a window of 320 x 240, since the window
    // scaling applies only to a mode set as a window. Setting the mode again
    // gives a scaled window, and the SDL layer keeps the same surface object,
    // which the game holds on to.
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen)
        return;
    // Classic SDL 1.2 (1.2.15; sdl12-compat reports 1.2.50 and later) does
    // not scale, and setting the mode again there replaces the surface the
    // game draws on whenever it converts to the display's depth. Its own
    // toggle keeps the surface, where the video driver has one.
    if (SDL_Linked_Version()->patch < 50 && SDL_WM_ToggleFullScreen(screen))
        return;
    const Uint32 fullScreen = (screen->flags & SDL_FULLSCREEN) ? 0 : SDL_FULLSCREEN;
    SDL_SetVideoMode(screen->w, screen->h, screen->format->BitsPerPixel, DisplayFlags | fullScreen);
    SettleWindow();
}

void PlatformPrepareWindow()
{
    // A new window shows its first frame, whatever was shown before.
    shown.clear();
    SDL_WM_SetCaption("Crawlway", "Crawlway");
    // 32 x 32, each cell of the icon grid a 2 x 2 block, its transparent
    // cells left out by the mask (a bit per pixel, rows of whole bytes).
    const int scale = 2;
    const int size = IconGridSize * scale;
    SDL_Surface* icon =
        SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0xff0000, 0x00ff00, 0x0000ff, 0);
    if (!icon)
        return;
    Uint8 mask[size * size / 8] = {};
    SDL_LockSurface(icon);
    for (int y = 0; y < size; ++y) {
        Uint32* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < size; ++x) {
            const int index = IconPaletteIndex(IconGrid[y / scale][x / scale]);
            const IconColour& c = IconPalette[index < 0 ? 0 : index];
            row[x] = SDL_MapRGB(icon->format, c.r, c.g, c.b);
            if (index > 0)
                mask[y * size / 8 + x / 8] |= 0x80 >> (x % 8);
        }
    }
    SDL_UnlockSurface(icon);
    // Transparent by colour key as well, for an SDL layer that reads the key
    // rather than the mask.
    SDL_SetColorKey(icon, SDL_SRCCOLORKEY,
                    SDL_MapRGB(icon->format, IconPalette[0].r, IconPalette[0].g, IconPalette[0].b));
    SDL_WM_SetIcon(icon, mask);
    SDL_FreeSurface(icon);
}

void PlatformPresent(SDL_Surface* screen, bool repeat)
{
    // The window manager settles a new window (to full screen, or to a size
    // of its own) after the SDL layer has made it, and the SDL layer is not
    // always told.
    if (settleFrames > 0 && --settleFrames % 15 == 0 && KeepWholeFactor())
        shown.clear();
    // Classic SDL's full screen is a window above the others, which some
    // window managers (matchbox) stack their own over whenever another
    // window shows, even one that leaves the keyboard to the game (a clock,
    // a notification): the picture stays black after it has gone. While the
    // game has the keyboard, that window is raised again once a second.
    static int sinceRaised = 0;
    if (++sinceRaised >= 60 && SDL_Linked_Version()->patch < 50 &&
        (screen->flags & SDL_FULLSCREEN) && (SDL_GetAppState() & SDL_APPINPUTFOCUS)) {
        sinceRaised = 0;
        RaiseClassicFullScreen();
    }
    // A picture the game drew again is the one shown, unless the window has
    // lost it since.
    if (repeat && !shown.empty())
        return;
    // Comparing the 320 x 240 picture costs far less than the SDL layer's
    // scaling of a shown frame to the window.
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) {
        SDL_Flip(screen);
        return;
    }
    const Uint8* pixels = static_cast<const Uint8*>(screen->pixels);
    const size_t size = size_t(screen->pitch) * size_t(screen->h);
    const bool same = shown.size() == size && memcmp(shown.data(), pixels, size) == 0;
    if (!same)
        shown.assign(pixels, pixels + size);
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    if (!same)
        SDL_Flip(screen);
}

void NoteVideoDriver()
{
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    coverable = strcmp(driver, "dummy") != 0;
}

void PlatformWait(SDL_Surface* screen, Uint32 ms)
{
    if (!coverable) {
        SDL_Delay(ms);
        return;
    }
    // Only the window's exposes are taken from the queue; presses wait
    // there, as on the handheld, for the main loop to judge.
    const Uint32 step = 50, start = SDL_GetTicks();
    for (Uint32 waited = 0; waited < ms; waited = SDL_GetTicks() - start) {
        SDL_Delay(ms - waited < step ? ms - waited : step);
        SDL_PumpEvents();
        SDL_Event event;
        bool exposed = false;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_VIDEOEXPOSEMASK) > 0)
            exposed = true;
        if (exposed) {
            KeepWholeFactor();
            shown.clear();
            PlatformPresent(screen, false);
        }
    }
}
