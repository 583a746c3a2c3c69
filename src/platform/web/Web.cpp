// A browser standing in for the handheld, behind Platform.h: the keyboard,
// the page's own buttons and taps, and a pad feed the handheld's button
// numbers, pictures get their transparent colour baked in, and the end of the
// game hands back to the page instead of a launcher. The page's input, the
// pad, the main loop's turns with the browser and the files have files of
// their own beside this one.
#include "platform/web/Web.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include <emscripten.h>

// The browser's SDL_Quit leaves its listeners on the document, which would go
// on cancelling every key, the page's own buttons' among them.
EM_JS(void, WebEndGame, (), {
    var keys = Module.keyboardListeningElement || document;
    [ "keydown", "keyup", "keypress" ].forEach(
        function(type) { keys.removeEventListener(type, SDL.receiveEvent); });
    window.removeEventListener("focus", SDL.receiveEvent);
    window.removeEventListener("blur", SDL.receiveEvent);
    document.removeEventListener("visibilitychange", SDL.receiveEvent);
    if (Module.onGameEnded)
        Module.onGameEnded();
});

// A finished game's run, for the page to offer and keep (web/runs.js).
EM_JS(void, WebRunEnded, (const char* fragment, unsigned level, unsigned score), {
    if (Module.onRunEnded)
        Module.onRunEnded(UTF8ToString(fragment), level, score);
});

// A watched run's verdict, for the page to show as it is (web/runs.js).
EM_JS(void, WebRunVerdict,
      (bool verified, unsigned level, unsigned score, unsigned partsIn, const char* sentence), {
          if (Module.onRunVerdict)
              Module.onRunVerdict({
                  verified : !!verified,
                  level : level,
                  score : score,
                  partsIn : partsIn,
                  sentence : UTF8ToString(sentence)
              });
      });

// The page marks a board that answered (web/board.js); the menu asks on
// every frame it draws, so a board found later shows at once.
EM_JS(bool, WebHasBoard, (), { return !!Module.boardPresent; });
EM_JS(void, WebShowBoard, (), {
    if (Module.onShowBoard)
        Module.onShowBoard();
});

bool PlatformHasBoard()
{
    return WebHasBoard();
}

void PlatformShowBoard()
{
    WebShowBoard();
}

void PlatformPrepare()
{
    ListenToThePage();
}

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
        // A tab has no launcher to return to, and Escape also leaves full
        // screen: it pauses, as a lost focus does. The menu's Exit and the
        // quit combination still end the game.
        if (event->key.keysym.sym == SDLK_ESCAPE)
            event->type = event->type == SDL_KEYDOWN ? EventPause : SDL_NOEVENT;
        else
            TranslateKeyToButton(event);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_JOYAXISMOTION:
        // The browser's SDL sees a pad only when it was there at the start
        // and numbers its buttons its own way; ReadPad reads every pad
        // instead. Without one, button events can only have been pushed by
        // the game's own tests.
        if (SDL_NumJoysticks() > 0 && SDL_JoystickOpened(0))
            event->type = SDL_NOEVENT;
        break;
    case SDL_WINDOWEVENT:
        // Another tab in front, another window with the focus: the player
        // has looked away. Coming back resumes nothing; Start does.
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
            event->window.event == SDL_WINDOWEVENT_HIDDEN)
            event->type = EventPause;
        break;
    case EventQueuedPress:
    case EventQueuedRelease:
        MakeButtonEvent(event, event->user.code, event->type == EventQueuedPress);
        break;
    }
}

void PlatformPrepareWindow() {}

bool PlatformReadsCommandLine()
{
    // The page passes the run of the link it was opened with.
    return true;
}

void PlatformRunEnded(const char* fragment, unsigned level, unsigned score)
{
    WebRunEnded(fragment, level, score);
}

void PlatformRunVerdict(bool verified, unsigned level, unsigned score, unsigned partsIn,
                        const char* sentence)
{
    WebRunVerdict(verified, level, score, partsIn, sentence);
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

extern "C" {

// The browser's SDL ignores colour keys and says so on the console; here the
// key is baked into each picture by PlatformDisplayFormat instead. Linked in
// with -Wl,--wrap=SDL_SetColorKey, as are the next two with
// --wrap=SDL_CreateRGBSurface,--wrap=SDL_UnlockSurface.
int __wrap_SDL_SetColorKey(SDL_Surface*, Uint32, Uint32)
{
    return 0;
}

void __real_SDL_UnlockSurface(SDL_Surface* surface);
SDL_Surface* __real_SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                         Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask);

// The browser's SDL gives every surface an alpha mask, even one asked for
// without: the surface says what it was asked to be, for the game and for
// the unlocking below.
SDL_Surface* __wrap_SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                         Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask)
{
    SDL_Surface* surface =
        __real_SDL_CreateRGBSurface(flags, width, height, depth, rmask, gmask, bmask, amask);
    if (surface && !amask)
        surface->format->Amask = 0;
    return surface;
}

// The browser's SDL puts a 32-bit surface's pixels back on its canvas with
// their fourth byte as alpha, even where the surface has no alpha channel
// (a picture keyed with magenta): such a surface is opaque, and without this
// it would vanish, its colours with it. The screen it makes opaque itself.
void __wrap_SDL_UnlockSurface(SDL_Surface* surface)
{
    const SDL_PixelFormat* format = surface ? surface->format : nullptr;
    if (format && surface->pixels && format->BytesPerPixel == 4 && !format->Amask &&
        surface != SDL_GetVideoSurface()) {
        const Uint32 opaque = ~(format->Rmask | format->Gmask | format->Bmask);
        for (int y = 0; y < surface->h; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                                    y * surface->pitch);
            for (int x = 0; x < surface->w; ++x)
                row[x] |= opaque;
        }
    }
    __real_SDL_UnlockSurface(surface);
}
}

void PlatformReturnToLauncher()
{
    // The browser's SDL_Quit leaves the last frame on the canvas, and its
    // listeners on the document, which would go on cancelling every key; the
    // page then replaces the frame with its closing message.
    WebEndGame();
}
