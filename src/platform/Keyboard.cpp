// The keys that stand for the handheld's buttons (Controls.cpp), the same on
// the desktop and in the browser, and the button events they become.
#include "platform/Keyboard.h"
#include "platform/Controls.h"
#include "platform/Platform.h"

void MakeButtonEvent(SDL_Event* event, int button, bool down)
{
    event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.which = 0;
    event->jbutton.button = Uint8(button);
    event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
}

void QueueButtonEvent(int button, bool down)
{
    SDL_Event event = {};
    event.user.type = down ? EventQueuedPress : EventQueuedRelease;
    event.user.code = button;
    SDL_PushEvent(&event);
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
    int button = ButtonForKey(key);
    if (button >= 0)
        MakeButtonEvent(event, button, event->type == SDL_KEYDOWN);
}
