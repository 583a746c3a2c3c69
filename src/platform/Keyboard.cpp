// The keys that stand for the handheld's buttons, the same on the desktop
// and in the browser.
#include "platform/Keyboard.h"
#include "platform/Platform.h"

namespace
{

struct KeyButton {
    SDLKey key;
    int button;
};

// Keep in step with the controls table of the README and of web/index.html.
const KeyButton KeyButtons[] = {
    {SDLK_UP, ButtonUp},        {SDLK_LEFT, ButtonLeft},
    {SDLK_DOWN, ButtonDown},    {SDLK_RIGHT, ButtonRight},
    {SDLK_RETURN, ButtonStart}, {SDLK_KP_ENTER, ButtonStart},
    {SDLK_p, ButtonStart},      {SDLK_BACKSPACE, ButtonSelect},
    {SDLK_q, ButtonL},          {SDLK_w, ButtonR},
    {SDLK_z, ButtonA},          {SDLK_x, ButtonB},
    {SDLK_c, ButtonX},          {SDLK_v, ButtonY},
};

} // namespace

int PlatformButtonForKey(SDLKey key)
{
    for (const KeyButton& entry : KeyButtons)
        if (entry.key == key)
            return entry.button;
    return -1;
}

void MakeButtonEvent(SDL_Event* event, int button, bool down)
{
    event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.which = 0;
    event->jbutton.button = Uint8(button);
    event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
}

void TranslateKeyToButton(SDL_Event* event)
{
    const SDLKey key = event->key.keysym.sym;
    if (key == SDLK_ESCAPE) {
        event->type = event->type == SDL_KEYDOWN ? SDL_QUIT : SDL_NOEVENT;
        return;
    }
    // A release of Return always releases Start, even with Alt held, so
    // Start cannot stick.
    int button = PlatformButtonForKey(key);
    if (button >= 0)
        MakeButtonEvent(event, button, event->type == SDL_KEYDOWN);
}
