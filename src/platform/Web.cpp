// A browser standing in for the handheld: the keyboard feeds the handheld's
// button numbers as on the desktop, the main loop hands the browser its turn
// whenever it waits, pictures get their transparent colour baked in, and the
// end of the game hands back to the page instead of a launcher.
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include <SDL_ttf.h>
#include <emscripten.h>

namespace
{

// Real time of the last turn handed to the browser, in milliseconds. Not
// SDL_GetTicks, which is the game's clock (and scripted in the replays).
double lastYield = 0;

// The page only repaints, and only delivers keys, while the program waits.
void Yield()
{
    emscripten_sleep(0);
    lastYield = emscripten_get_now();
}

} // namespace

void PlatformPrepare() {}

bool PlatformKeyboardStandsIn()
{
    return true;
}

bool PlatformSilenceStandsIn()
{
    // A browser without sound output still shows the game.
    return true;
}

bool PlatformVideoDriverAccepted(const char*)
{
    // The page's canvas is the only display there is.
    return true;
}

void PlatformTranslateEvent(SDL_Event* event)
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKeyToButton(event);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_JOYAXISMOTION:
        // The browser numbers a pad's buttons its own way, which no table
        // here maps yet: a pad plays no part. Without one, button events
        // can only have been pushed by the game's own tests.
        if (SDL_NumJoysticks() > 0 && SDL_JoystickOpened(0))
            event->type = SDL_NOEVENT;
        break;
    }
}

void PlatformIdle()
{
    Yield();
}

void PlatformPrepareWindow() {}

void PlatformPresent(SDL_Surface* screen)
{
    SDL_Flip(screen);
}

void PlatformDisplayOpened()
{
    // Nothing to filter: the browser's SDL has no SDL_EventState, and its
    // queue has no limit, so the page's mouse events cannot crowd out a key's;
    // the main loop passes them by.
}

bool PlatformEventsMayHaveBeenDropped()
{
    // The browser's SDL keeps its events in a list without a limit; peeking
    // at them there would also run their side effects a second time.
    return false;
}

void PlatformReadButtons(SDL_Joystick*, Uint8*)
{
    // The browser's SDL queues events in a list without a limit, so no
    // release is ever dropped and the held buttons stay as the events left
    // them. (Its headers have no SDL_GetKeyState either.)
}

SDL_Surface* PlatformDisplayFormat(SDL_Surface* loaded)
{
    // The browser's SDL has only the alpha conversion and ignores colour
    // keys, so magenta becomes fully transparent here, once per picture.
    SDL_Surface* converted = SDL_DisplayFormatAlpha(loaded);
    if (!converted || SDL_LockSurface(converted) < 0)
        return converted;
    const SDL_PixelFormat* format = converted->format;
    const Uint32 colour = format->Rmask | format->Gmask | format->Bmask;
    const Uint32 key = SDL_MapRGB(format, 255, 0, 255) & colour;
    for (int y = 0; y < converted->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(converted->pixels) +
                                                y * converted->pitch);
        for (int x = 0; x < converted->w; ++x)
            if ((row[x] & colour) == key)
                row[x] = 0;
    }
    SDL_UnlockSurface(converted);
    return converted;
}

void PlatformReturnToLauncher()
{
    // The browser's SDL_Quit leaves the last frame on the canvas; the page
    // replaces it with its closing message.
    EM_ASM({
        if (Module.onGameEnded)
            Module.onGameEnded();
    });
}

// Linked in place of SDL_Flip (-Wl,--wrap=SDL_Flip). In fast-forward a frame
// is due on every pass, so the loop never idles; the browser still gets its
// turn about once per display refresh to show a frame and deliver keys.
extern "C" int __real_SDL_Flip(SDL_Surface* screen);
extern "C" int __wrap_SDL_Flip(SDL_Surface* screen)
{
    const int result = __real_SDL_Flip(screen);
    if (emscripten_get_now() - lastYield >= 16)
        Yield();
    return result;
}

// The browser's SDL lacks this query. It draws text with the browser's own
// text renderer, which takes any character the game's font lacks from
// another font, so every character is drawn; whether the text shows at all
// is still checked on the rendered text.
extern "C" int TTF_GlyphIsProvided(const TTF_Font*, Uint16)
{
    return 1;
}
