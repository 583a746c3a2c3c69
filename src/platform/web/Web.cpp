// A browser standing in for the handheld: the keyboard, the page's touch
// controls, taps on the screen and a pad feed the handheld's button numbers,
// the main loop hands the browser its turn whenever it waits, the menu's frame
// reaches the page only when it changed, pictures get their transparent colour
// baked in, and the end of the game hands back to the page instead of a
// launcher.
#include "gfx/Grid.h"
#include "gfx/Menu.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include <SDL_ttf.h>
#include <emscripten.h>

// The page's side of the platform, in the page's language. The main loop
// calls these at its own pace; the browser never calls into the game.

// The next item of the page's own input queue, Module.webInput (web/index.html),
// or -1.
EM_JS(int, WebTakeInput, (), {
    var queue = Module.webInput;
    return queue && queue.length ? queue.shift() : -1;
});

// The first connected pad with the standard mapping: its buttons in bits 0 to
// 15, its left stick's up, down, left and right in bits 16 to 19, and bit 20
// set when there is such a pad at all. The stick goes further out to press
// than to let go (half way, three eighths), as on the desktop, so it does not
// chatter near the threshold.
EM_JS(int, WebReadPad, (int before), {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    function stick(value, negative, positive)
    {
        var n = 1 << negative, p = 1 << positive;
        if (value < -((before & n) ? 0.375 : 0.5))
            return n;
        if (value > ((before & p) ? 0.375 : 0.5))
            return p;
        return 0;
    }
    for (var i = 0; i < pads.length; ++i) {
        var pad = pads[i];
        if (!pad || !pad.connected || pad.mapping != "standard")
            continue;
        var bits = 0;
        for (var b = 0; b < 16 && b < pad.buttons.length; ++b)
            if (pad.buttons[b].pressed)
                bits |= 1 << b;
        if (pad.axes.length >= 2)
            bits |= stick(pad.axes[1], 16, 17) | stick(pad.axes[0], 18, 19);
        return bits | 1 << 20;
    }
    return 0;
});

// Gives the browser its turn for `ms` milliseconds of real time, or less when
// a key, a touch, the pointer, the focus or the page's visibility changes
// first; 0 gives it just one turn. The game goes on in a task of its own after
// the one that brought the input, so SDL's and the page's listeners have
// queued it by then. Timers are always set from such a task, never from a
// timer's, so the browser never stretches a short wait to 4 ms as it does for
// timers nested in timers.
EM_ASYNC_JS(void, WebWait, (double ms), {
    if (!Module.hop) {
        var channel = new MessageChannel(), next = [];
        channel.port1.onmessage = function()
        {
            next.shift()();
        };
        Module.hop = function(then)
        {
            next.push(then);
            channel.port2.postMessage(0);
        };
        var wake = function()
        {
            if (Module.wakeGame)
                Module.wakeGame();
        };
        [
            "keydown", "keyup", "pointerdown", "pointerup", "pointercancel", "touchstart",
            "touchend", "touchcancel", "focus", "blur", "gamepadconnected"
        ]
            .forEach(function(type) { window.addEventListener(type, wake, true); });
        document.addEventListener("visibilitychange", wake, true);
    }
    await new Promise(function(resolve) {
        var timer = 0, over = false;
        function end()
        {
            if (over)
                return;
            over = true;
            clearTimeout(timer);
            Module.wakeGame = null;
            resolve();
        }
        Module.wakeGame = function()
        {
            Module.hop(end);
        };
        Module.hop(function() {
            if (ms > 0)
                timer = setTimeout(end, ms);
            else
                end();
        });
    });
});

EM_JS(bool, WebHidden, (), { return document.hidden; });

// Lets the page's sound output rest while nothing sounds and nothing will
// sound soon (`rest`: the menu, a pause or a hidden page): a running audio
// context keeps the browser mixing silence. A sound started meanwhile wakes it
// on the next pass of the main loop, before it could have been heard.
EM_JS(void, WebRestSound, (bool rest), {
    var context = typeof SDL != "undefined" && SDL.audioContext;
    if (!context || !SDL.channels)
        return;
    var sounding = SDL.channels.some(function(channel) { return channel && channel.audio; });
    if (rest && !sounding) {
        if (context.state == "running")
            context.suspend();
    } else if (context.state == "suspended" &&
               (!navigator.userActivation || navigator.userActivation.hasBeenActive)) {
        context.resume();
    }
});

// Tells the page whether the game is being played (not the menu, not paused).
EM_JS(void, WebNotePlaying, (bool playing), {
    if (Module.onPlaying)
        Module.onPlaying(!!playing);
});

// Copies the frame the game drew on its own canvas onto the page's one
// (Module.display), where the page gives it a canvas of its own.
EM_JS(void, WebPresent, (), {
    var display = Module.display;
    if (!display)
        return;
    var source = Module.canvas;
    if (display.width != source.width || display.height != source.height) {
        display.width = source.width;
        display.height = source.height;
    }
    display.getContext("2d").drawImage(source, 0, 0);
    Module.framesShown = (Module.framesShown || 0) + 1;
});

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

namespace
{

// Real time of the last turn handed to the browser, in milliseconds. Not
// SDL_GetTicks, which is the game's clock (and scripted in the replays).
double lastYield = 0;

// While the frame would show the same as the last one shown (the menu
// untouched), or nothing shows at all (a hidden page, in the menu or paused),
// the loop waits longer than until the next frame, until input comes: the pad
// alone cannot wake it, so with a pad it keeps the pace.
const double StillWait = 100;
const double HiddenWait = 1000;

// What the main loop last said the screen shows.
struct Screen {
    bool menu;
    int entry;
    bool paused;
    int col, row;
};
Screen screen = {true, 0, false, 0, 0};
bool playing = false;
// The last frame drawn did not reach the page: it showed nothing new, or the
// page was hidden.
bool still = false;

// Button events from the page and the pad wait in SDL's queue under types of
// their own, so they are never taken for a pad's buttons on the way out; so
// do taps, until the screen they land on is known. EventPause lies between.
const Uint32 WebPress = SDL_USEREVENT;
const Uint32 WebRelease = SDL_USEREVENT + 1;
const Uint32 WebTap = SDL_USEREVENT + 3;

void Queue(Uint32 type, int code)
{
    SDL_Event event = {};
    event.user.type = type;
    event.user.code = code;
    SDL_PushEvent(&event);
}

// The page's own input (web/index.html) waits in Module.webInput as numbers:
// the kind in the bits from 20 up (0 press, 1 release, 2 tap), a button or
// a tap's game pixel, y * 320 + x, below.
void ReadPage()
{
    for (;;) {
        const int item = WebTakeInput();
        if (item < 0)
            return;
        const int kind = item >> 20, value = item & 0xfffff;
        Queue(kind == 0 ? WebPress : kind == 1 ? WebRelease : WebTap, value);
    }
}

// A pad with the standard mapping, numbered as the Gamepad API numbers it, as
// the handheld's buttons: the desktop's table (desktop/Desktop.cpp) in the browser's
// order. Triggers, stick clicks and the home button do nothing.
//
//   pad button (number)               handheld button   role in play
//   A, bottom face (0)                12 A              rotate counter-clockwise
//   B, right face (1)                 13 B              rotate clockwise
//   X, left face (2)                  14 X              fast-forward
//   Y, top face (3)                   15 Y              (confirms in the menu)
//   left, right shoulder (4, 5)       10 L, 11 R        quit, with Start
//   Back (8), Start (9)               9 Select, 8 Start pause; confirm in the menu
//   d-pad (12 to 15), left stick      0 / 4 / 2 / 6     cursor up / down / left / right
const int PadButtons[] = {ButtonA,  ButtonB,    ButtonX,      ButtonY,     ButtonL, ButtonR,
                          -1,       -1,         ButtonSelect, ButtonStart, -1,      -1,
                          ButtonUp, ButtonDown, ButtonLeft,   ButtonRight};
const int PadCount = sizeof PadButtons / sizeof PadButtons[0];
// The stick's directions follow the buttons, one bit each.
const int StickButtons[] = {ButtonUp, ButtonDown, ButtonLeft, ButtonRight};

Uint32 padBits = 0; // the pad's buttons, stick directions and presence as last read
Uint32 padHeld = 0; // the handheld buttons they hold, one bit each

// Releases first: a held button acts again on every press, so the old
// direction must let go before the new one presses.
void ReadPad()
{
    padBits = WebReadPad(padBits);
    Uint32 held = 0;
    for (int b = 0; b < PadCount; ++b)
        if ((padBits & (1u << b)) && PadButtons[b] >= 0)
            held |= 1u << PadButtons[b];
    for (int d = 0; d < 4; ++d)
        if (padBits & (1u << (16 + d)))
            held |= 1u << StickButtons[d];
    for (int button = 0; button < ButtonCount; ++button)
        if ((padHeld & ~held) & (1u << button))
            Queue(WebRelease, button);
    for (int button = 0; button < ButtonCount; ++button)
        if ((held & ~padHeld) & (1u << button))
            Queue(WebPress, button);
    padHeld = held;
}

// The page only repaints, and only delivers keys and touches, while the
// program waits; what arrived meanwhile is queued behind SDL's own events.
void Yield(double ms)
{
    WebWait(ms);
    lastYield = emscripten_get_now();
    ReadPage();
    ReadPad();
}

// A tap becomes the presses that reach what was tapped: on a menu entry the
// highlight steps down to it and Start confirms it; on a field cell during
// play the cursor steps there and the tile turns clockwise. Elsewhere, and
// during a pause, it does nothing.
void TranslateTap(SDL_Event* event)
{
    const int x = event->user.code % 320, y = event->user.code / 320;
    int steps[GridColumns + GridRows + 2];
    int count = 0;
    if (screen.menu) {
        // An entry's band runs from a little above its text to the next.
        for (int i = 0; i < MenuEntryCount; ++i) {
            if (y >= MenuPlaces[i].y - 4 && y < MenuPlaces[i].y + 16) {
                for (int n = (i - screen.entry + MenuEntryCount) % MenuEntryCount; n > 0; --n)
                    steps[count++] = ButtonDown;
                steps[count++] = ButtonStart;
            }
        }
    } else if (!screen.paused && x < GridColumns * TileSize && y < GridRows * TileSize) {
        // Straight there, never round the grid's edge.
        const int dx = x / TileSize - screen.col, dy = y / TileSize - screen.row;
        for (int n = 0; n < (dx < 0 ? -dx : dx); ++n)
            steps[count++] = dx < 0 ? ButtonLeft : ButtonRight;
        for (int n = 0; n < (dy < 0 ? -dy : dy); ++n)
            steps[count++] = dy < 0 ? ButtonUp : ButtonDown;
        steps[count++] = ButtonB;
    }
    if (count == 0) {
        event->type = SDL_NOEVENT;
        return;
    }
    MakeButtonEvent(event, steps[0], true);
    Queue(WebRelease, steps[0]);
    for (int i = 1; i < count; ++i) {
        Queue(WebPress, steps[i]);
        Queue(WebRelease, steps[i]);
    }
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
    case WebPress:
    case WebRelease:
        MakeButtonEvent(event, event->user.code, event->type == WebPress);
        break;
    case WebTap:
        TranslateTap(event);
        break;
    }
}

void PlatformNoteScreen(bool menu, int entry, bool paused, int col, int row)
{
    screen = {menu, entry, paused, col, row};
    // The page holds the screen awake while the game is played. The sound
    // wakes at once too: with fast-forward held the loop never idles.
    if (playing != (!menu && !paused)) {
        playing = !playing;
        WebNotePlaying(playing);
        if (playing)
            WebRestSound(false);
    }
}

void PlatformIdle(Uint32 ticks)
{
    double wait = ticks;
    const bool hidden = WebHidden();
    if (hidden && (screen.menu || screen.paused))
        wait = HiddenWait;
    else if (still && !(padBits & 1u << 20))
        wait = StillWait;
    WebRestSound(hidden || screen.menu || screen.paused);
    Yield(wait);
}

void PlatformPrepareWindow() {}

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
    // The browser's SDL_Quit leaves the last frame on the canvas, and its
    // listeners on the document, which would go on cancelling every key; the
    // page then replaces the frame with its closing message.
    WebEndGame();
}

namespace
{

// The highlighted entry of the menu as last shown, or -1 when the last frame
// shown was not the menu.
int shownEntry = -1;

// The browser's SDL draws straight onto its canvas, and a canvas left alone
// costs the browser nothing. The menu's frame shows nothing but its entries
// with one highlighted, so it reaches the page only when that changed. In
// play and in pause every frame is shown: the cursor and the beetle's legs
// move on every frame, paused or not. A hidden page is shown nothing. True
// when the frame reached the page.
bool Present()
{
    if (WebHidden())
        return false;
    if (screen.menu) {
        if (shownEntry == screen.entry)
            return false;
        shownEntry = screen.entry;
    } else {
        shownEntry = -1;
    }
    WebPresent();
    return true;
}

} // namespace

// In fast-forward a frame is due on every pass, so the loop never idles; the
// browser still gets its turn about once per display refresh to show a frame
// and deliver input.
void PlatformPresent(SDL_Surface* surface)
{
    SDL_Flip(surface);
    still = !Present();
    if (emscripten_get_now() - lastYield >= 16)
        Yield(0);
}

// The browser's SDL lacks this query. It draws text with the browser's own
// text renderer, which takes any character the game's font lacks from
// another font, so every character is drawn; whether the text shows at all
// is still checked on the rendered text.
extern "C" int TTF_GlyphIsProvided(const TTF_Font*, Uint16)
{
    return 1;
}
