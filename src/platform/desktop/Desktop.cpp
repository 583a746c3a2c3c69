// A desktop standing in for the handheld, behind Platform.h: the keyboard and
// a game pad feed the handheld's button numbers, the 320 x 240 screen is
// scaled up by whole factors into a window the player can switch to full
// screen, the main loop sleeps between frames, and there is no launcher to
// return to. The pad, the window, its scaling and the system libraries have
// files of their own beside this one.
#include "platform/desktop/Desktop.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

bool IsFullScreenToggle(const SDL_keysym& key)
{
    return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

void TranslateKey(SDL_Event* event)
{
    const SDL_keysym key = event->key.keysym;
    if (event->type == SDL_KEYDOWN && IsFullScreenToggle(key)) {
        ToggleFullScreen();
        ForgetShownFrame();
        event->type = SDL_NOEVENT;
        return;
    }
    TranslateKeyToButton(event);
}

} // namespace

void PlatformPrepare()
{
    // Only where the player has not chosen otherwise: blocky pixels when the
    // screen is scaled, a window three times the handheld's size, and game
    // pads in the one button order the controls' table expects.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    setenv("SDL12COMPAT_WINDOW_SCALING", "3", 0);
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
    SilenceLibraries();
}

bool PlatformReadsCommandLine()
{
    return true;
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
    case EventQueuedPress:
    case EventQueuedRelease:
        MakeButtonEvent(event, event->user.code, event->type == EventQueuedPress);
        break;
    case SDL_VIDEOEXPOSE:
    case SDL_VIDEORESIZE:
        // The window's picture was lost or must be scaled anew, maybe to a
        // size the window manager gave it.
        KeepWholeFactor();
        ForgetShownFrame();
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

void PlatformDisplayOpened()
{
    WatchDisplayConnection();
    NoteVideoDriver();
    SettleWindow();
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
    int keyCount = 0;
    const Uint8* keys = SDL_GetKeyState(&keyCount);
    for (int key = 0; key < keyCount; ++key) {
        const int button = keys[key] ? ButtonForKey(SDLKey(key)) : -1;
        if (button >= 0)
            buttons[button] = 1;
    }
    ReadPadButtons(joystick, buttons);
}

void PlatformNotePlaying(bool) {}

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
