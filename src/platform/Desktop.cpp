// A desktop standing in for the handheld: the keyboard feeds the handheld's
// button numbers, the 320 x 240 screen is scaled up with crisp pixels, and
// the player can switch between full screen and a window.
#include "platform/Platform.h"
#include <cstdlib>

namespace {

struct KeyButton {
    SDLKey key;
    int button;
};

// Keep in step with the controls table of the README.
const KeyButton KeyButtons[] = {
    {SDLK_UP, ButtonUp},        {SDLK_LEFT, ButtonLeft},    {SDLK_DOWN, ButtonDown},
    {SDLK_RIGHT, ButtonRight},  {SDLK_RETURN, ButtonStart}, {SDLK_KP_ENTER, ButtonStart},
    {SDLK_p, ButtonStart},      {SDLK_BACKSPACE, ButtonSelect}, {SDLK_q, ButtonL},
    {SDLK_w, ButtonR},          {SDLK_z, ButtonA},          {SDLK_x, ButtonB},
    {SDLK_c, ButtonX},          {SDLK_v, ButtonY},
};

bool IsFullScreenToggle(const SDL_keysym& key)
{
    return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

} // namespace

void PlatformPrepare()
{
    // Only where the player has not chosen otherwise: blocky pixels when the
    // screen is scaled, and a window three times the handheld's size.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    setenv("SDL12COMPAT_WINDOW_SCALING", "3", 0);
}

bool PlatformKeyboardStandsIn()
{
    return true;
}

int PlatformButtonForKey(SDLKey key)
{
    for (const KeyButton& entry : KeyButtons)
        if (entry.key == key)
            return entry.button;
    return -1;
}

void PlatformTranslateEvent(SDL_Event* event)
{
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP)
        return;
    const SDL_keysym key = event->key.keysym;
    if (event->type == SDL_KEYDOWN && IsFullScreenToggle(key)) {
        SDL_WM_ToggleFullScreen(SDL_GetVideoSurface());
        event->type = SDL_NOEVENT;
        return;
    }
    if (key.sym == SDLK_ESCAPE) {
        event->type = event->type == SDL_KEYDOWN ? Uint8(SDL_QUIT) : Uint8(SDL_NOEVENT);
        return;
    }
    int button = PlatformButtonForKey(key.sym);
    if (button < 0)
        return;
    const bool down = event->type == SDL_KEYDOWN;
    event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.which = 0;
    event->jbutton.button = Uint8(button);
    event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
}
