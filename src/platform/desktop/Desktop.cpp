// A desktop standing in for the handheld: the keyboard and a game pad feed
// the handheld's button numbers, the 320 x 240 screen is scaled up with crisp
// pixels into a window with the game's name and icon, only frames that changed
// are shown, and the player can switch between full screen and a window.
#include "platform/IconGrid.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include <SDL_mixer.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <vector>

namespace
{

// A game pad as joystick 0. With SDL12COMPAT_USE_GAME_CONTROLLERS=1 the SDL
// layer numbers every known pad's buttons in one order, whatever the device:
//
//   pad button (number)            handheld button   role in play
//   A, bottom face (0)             12 A              rotate counter-clockwise
//   B, right face (1)              13 B              rotate clockwise
//   X, left face (2)               14 X              fast-forward
//   Y, top face (3)                15 Y              (confirms in the menu)
//   Back (4)                       9 Select          -
//   Start (6)                      8 Start           pause; confirm in the menu
//   left shoulder (9)              10 L              quit, with R and Start
//   right shoulder (10)            11 R              quit, with L and Start
//   d-pad (11 to 14), hat 0,
//   left stick (axes 0 and 1)      0 / 4 / 2 / 6     cursor up / down / left / right
//
// Guide, the stick clicks, the other axes and hats do nothing. Keep in step
// with the README.
const int PadButtons[] = {ButtonA,     ButtonB, ButtonX, ButtonY, ButtonSelect, -1,
                          ButtonStart, -1,      -1,      ButtonL, ButtonR};
const int PadCount = sizeof PadButtons / sizeof PadButtons[0];

// Directions as bits, the hat's own encoding.
struct Direction {
    Uint8 bit;
    int padButton;
    int button;
};
const Direction Directions[] = {
    {SDL_HAT_UP, 11, ButtonUp},
    {SDL_HAT_DOWN, 12, ButtonDown},
    {SDL_HAT_LEFT, 13, ButtonLeft},
    {SDL_HAT_RIGHT, 14, ButtonRight},
};

// The d-pad, the hat and the stick may point at once; a direction is held
// while any of them holds it, so letting go of one leaves it to the others.
struct PadDirections {
    Uint8 dpad, hat, stickX, stickY;

    Uint8 Held() const
    {
        return dpad | hat | stickX | stickY;
    }
};
PadDirections pad = {0, 0, 0, 0};

// Further out to press than to let go, so a stick resting near the threshold
// does not chatter.
const int StickPress = 16384;
const int StickRelease = 12288;

// Second and later button events of one pad event wait in SDL's queue under
// types of their own, so they are never taken for pad buttons on the way out;
// EventPause follows them. Kept at the full width of SDL's event types, which
// need not fit a byte.
const Uint32 DeferredPress = SDL_USEREVENT;
const Uint32 DeferredRelease = SDL_USEREVENT + 1;

// The flags the game opens its display with.
const Uint32 DisplayFlags = SDL_HWSURFACE | SDL_DOUBLEBUF;

// The screen's bytes as last shown; emptied when the window must be painted
// anew, so that the next frame is shown whatever it holds.
std::vector<Uint8> shown;

bool IsFullScreenToggle(const SDL_keysym& key)
{
    return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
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
}

void TranslateKey(SDL_Event* event)
{
    const SDL_keysym key = event->key.keysym;
    if (event->type == SDL_KEYDOWN && IsFullScreenToggle(key)) {
        ToggleFullScreen();
        shown.clear();
        event->type = SDL_NOEVENT;
        return;
    }
    TranslateKeyToButton(event);
}

// Turns the change of the held directions into button events: the first
// replaces the pad event, the others are queued behind it.
void EmitDirectionChanges(SDL_Event* event, Uint8 before)
{
    const Uint8 after = pad.Held();
    SDL_Event changes[8];
    int count = 0;
    // Releases first: a held button acts again on every press, so the old
    // direction must let go before the new one presses.
    for (const Direction& d : Directions)
        if ((before & d.bit) && !(after & d.bit))
            MakeButtonEvent(&changes[count++], d.button, false);
    for (const Direction& d : Directions)
        if (!(before & d.bit) && (after & d.bit))
            MakeButtonEvent(&changes[count++], d.button, true);

    if (count == 0) {
        event->type = SDL_NOEVENT;
        return;
    }
    *event = changes[0];
    for (int i = 1; i < count; ++i) {
        SDL_Event deferred = {};
        deferred.user.type = changes[i].type == SDL_JOYBUTTONDOWN ? DeferredPress : DeferredRelease;
        deferred.user.code = changes[i].jbutton.button;
        SDL_PushEvent(&deferred);
    }
}

Uint8 StickBits(Uint8 held, Sint16 value, Uint8 negative, Uint8 positive)
{
    if (value < -((held & negative) ? StickRelease : StickPress))
        return negative;
    if (value > ((held & positive) ? StickRelease : StickPress))
        return positive;
    return 0;
}

void TranslatePad(SDL_Event* event)
{
    const Uint8 before = pad.Held();
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        const bool down = event->type == SDL_JOYBUTTONDOWN;
        const int padButton = event->jbutton.button;
        for (const Direction& d : Directions) {
            if (d.padButton == padButton) {
                pad.dpad = down ? (pad.dpad | d.bit) : (pad.dpad & ~d.bit);
                EmitDirectionChanges(event, before);
                return;
            }
        }
        const int button = padButton < PadCount ? PadButtons[padButton] : -1;
        if (button < 0)
            event->type = SDL_NOEVENT;
        else
            MakeButtonEvent(event, button, down);
        return;
    }
    case SDL_JOYHATMOTION:
        if (event->jhat.hat != 0) {
            event->type = SDL_NOEVENT;
            return;
        }
        pad.hat = event->jhat.value;
        EmitDirectionChanges(event, before);
        return;
    case SDL_JOYAXISMOTION:
        if (event->jaxis.axis == 0)
            pad.stickX = StickBits(pad.stickX, event->jaxis.value, SDL_HAT_LEFT, SDL_HAT_RIGHT);
        else if (event->jaxis.axis == 1)
            pad.stickY = StickBits(pad.stickY, event->jaxis.value, SDL_HAT_UP, SDL_HAT_DOWN);
        EmitDirectionChanges(event, before);
        return;
    }
}

// Losing the connection to the X server (the server gone, the window
// killed) makes the X library end the program from inside the call that
// found out, while the audio thread still runs: the libraries' finalisers
// then pull code from under that thread, which crashed. The sound is stopped
// first; the X library then ends the program as before.
extern "C" int OnDisplayLost(void*)
{
    fputs("Crawlway: lost the connection to the display\n", stderr);
    Mix_CloseAudio();
    return 0;
}

// The X library is there only when the SDL layer runs on X.
void WatchDisplayConnection()
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler")))
        set(OnDisplayLost);
    dlclose(x11);
}

// Without a sound card the sound library prints its own account of the
// failed open, eight lines of it, before the game's one line that says it
// plays without sound and gives the SDL layer's reason. Its messages are
// turned off; the SDL layer opens the same library later, and the setting
// lives in the library, so it stays loaded.
extern "C" void QuietSoundLibrary(const char*, int, const char*, int, const char*, ...) {}

void SilenceSoundLibrary()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(QuietSoundLibrary);
}

// Without XDG_RUNTIME_DIR (root after su, a bare console) SDL's probe for a
// Wayland display cannot connect, and the Wayland library says so in a line
// of its own before the game's. It logs nothing else a player needs, and the
// setting lives in the library, which SDL opens later.
extern "C" void QuietWaylandLibrary(const char*, va_list) {}

void SilenceWaylandProbe()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if ((runtime && *runtime) || getenv("WAYLAND_SOCKET"))
        return;
    void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!wayland)
        return;
    using Handler = void (*)(const char*, va_list);
    using SetHandler = void (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(wayland, "wl_log_set_handler_client")))
        set(QuietWaylandLibrary);
}

bool PadOpen()
{
    return SDL_NumJoysticks() > 0 && SDL_JoystickOpened(0);
}

} // namespace

void PlatformPrepare()
{
    // Only where the player has not chosen otherwise: blocky pixels when the
    // screen is scaled, a window three times the handheld's size, and game
    // pads in the one button order the table above expects.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    setenv("SDL12COMPAT_WINDOW_SCALING", "3", 0);
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
    SilenceSoundLibrary();
    SilenceWaylandProbe();
}

bool PlatformKeyboardStandsIn()
{
    return true;
}

bool PlatformSilenceStandsIn()
{
    // A remote desktop, a container or a device held by another program:
    // the game is still playable without its sounds.
    return true;
}

bool PlatformVideoDriverAccepted(const char* driver)
{
    // Without a display SDL falls back to drivers that draw into memory, where
    // the game would run unseen, or (classic SDL, in a terminal) to coloured
    // text art, which runs until killed and cannot be played.
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen)
        return true;
    const char* const fallbacks[] = {"offscreen", "dummy", "caca", "aalib"};
    for (const char* fallback : fallbacks)
        if (strcmp(driver, fallback) == 0)
            return false;
    return true;
}

void PlatformTranslateEvent(SDL_Event* event)
{
    // Dispatched on the type the event arrived with, so a key rewritten into
    // a button event is never translated again as a pad's.
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_JOYAXISMOTION:
        // Without a pad, button events can only have been pushed by the
        // game's own tests, already in the handheld's numbers.
        if (PadOpen())
            TranslatePad(event);
        break;
    case DeferredPress:
    case DeferredRelease:
        MakeButtonEvent(event, event->user.code, event->type == DeferredPress);
        break;
    case SDL_VIDEOEXPOSE:
    case SDL_VIDEORESIZE:
        // The window's picture was lost or must be scaled anew.
        shown.clear();
        event->type = SDL_NOEVENT;
        break;
    case SDL_ACTIVEEVENT:
        // Another window took the keyboard, or the window was minimised: the
        // player has looked away. Only the pointer leaving changes nothing,
        // and coming back resumes nothing; Start does.
        if (!event->active.gain && (event->active.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE)))
            event->type = EventPause;
        break;
    }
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

void PlatformPresent(SDL_Surface* screen)
{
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

void PlatformNoteScreen(bool, int, bool, int, int) {}

void PlatformIdle(Uint32 ticks)
{
    // One sleep to the frame rather than many short naps: each wake-up costs
    // more than the pass it runs. nanosleep rather than SDL_Delay, which stands
    // for the game's own waits (the pause at a level end).
    const timespec nap = {time_t(ticks / 1000), long(ticks % 1000) * 1000000L};
    nanosleep(&nap, nullptr);
}

SDL_Surface* PlatformDisplayFormat(SDL_Surface* loaded)
{
    // SDL carries the colour key over into the converted surface.
    return SDL_DisplayFormat(loaded);
}

namespace
{

// Sets the entry of every button whose key SDL reports held; leaves the
// others as they are.
void ReadHeldKeys(Uint8* buttons)
{
    int keyCount = 0;
    const Uint8* keys = SDL_GetKeyState(&keyCount);
    for (int key = 0; key < keyCount; ++key) {
        const int button = keys[key] ? PlatformButtonForKey(SDLKey(key)) : -1;
        if (button >= 0)
            buttons[button] = 1;
    }
}

} // namespace

void PlatformDisplayOpened()
{
    WatchDisplayConnection();
    // Moving the mouse over the window alone would fill the queue. The
    // window keeps its activation, expose and resize events, and the pad its
    // axes.
    const Uint8 unused[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                            SDL_JOYBALLMOTION, SDL_SYSWMEVENT};
    for (const Uint8 type : unused)
        SDL_EventState(type, SDL_IGNORE);
}

void PlatformReadButtons(SDL_Joystick* joystick, Uint8* buttons)
{
    for (int button = 0; button < ButtonCount; ++button)
        buttons[button] = 0;
    ReadHeldKeys(buttons);

    // The pad's held directions are brought in line as well, since the
    // changes the next pad event makes are counted from them.
    PadDirections now = {0, 0, 0, 0};
    if (joystick && PadOpen()) {
        const int count = SDL_JoystickNumButtons(joystick);
        for (int padButton = 0; padButton < PadCount && padButton < count; ++padButton)
            if (PadButtons[padButton] >= 0 && SDL_JoystickGetButton(joystick, padButton))
                buttons[PadButtons[padButton]] = 1;
        for (const Direction& d : Directions)
            if (d.padButton < count && SDL_JoystickGetButton(joystick, d.padButton))
                now.dpad |= d.bit;
        if (SDL_JoystickNumHats(joystick) > 0)
            now.hat = SDL_JoystickGetHat(joystick, 0);
        if (SDL_JoystickNumAxes(joystick) > 1) {
            now.stickX = StickBits(pad.stickX, SDL_JoystickGetAxis(joystick, 0), SDL_HAT_LEFT,
                                   SDL_HAT_RIGHT);
            now.stickY =
                StickBits(pad.stickY, SDL_JoystickGetAxis(joystick, 1), SDL_HAT_UP, SDL_HAT_DOWN);
        }
    }
    pad = now;
    for (const Direction& d : Directions)
        if (pad.Held() & d.bit)
            buttons[d.button] = 1;
}
