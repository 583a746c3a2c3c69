// The main loop's turns with the browser: between frames it hands the browser
// its turn, as long as until the next frame is due or until input comes, and
// longer while nothing changes on the screen; it hands the page only frames
// that show something new; and it lets the page's sound output rest and the
// screen sleep while the game is not being played.
#include "platform/Platform.h"
#include "platform/web/Web.h"
#include <emscripten.h>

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
    // Opaque: the game covers its whole screen, so nothing behind is blended in.
    display.getContext("2d", {alpha : false}).drawImage(source, 0, 0);
    Module.framesShown = (Module.framesShown || 0) + 1;
});

namespace
{

// Real time of the last turn handed to the browser, in milliseconds. Not
// SDL_GetTicks, which is the game's clock (and scripted in the replays).
double lastYield = 0;

// While the frame would show the same as the last one shown (a repeated
// frame), or nothing shows at all (a hidden page, in the menu or paused),
// the loop waits longer than until the next frame, until input comes: the pad
// alone cannot wake it, so with a pad it keeps the pace.
const double StillWait = 100;
const double HiddenWait = 1000;

// What the main loop last said: the game is being played (not the menu, not
// paused).
bool playing = false;
// The last frame drawn did not reach the page: it showed nothing new, or the
// page was hidden.
bool still = false;
// A new picture was drawn while the page was hidden: the page's canvas lags
// behind, so the next frame reaches it even when it is a repeat.
bool pageBehind = true;

// The page only repaints, and only delivers keys and touches, while the
// program waits; what arrived meanwhile is queued behind SDL's own events.
void Yield(double ms)
{
    WebWait(ms);
    lastYield = emscripten_get_now();
    ReadPageInput();
    ReadPad();
}

// The browser's SDL draws straight onto its canvas, and a canvas left alone
// costs the browser nothing: a repeated frame (the untouched menu) does not
// reach the page, nor does any frame while the page is hidden. True when the
// frame reached the page.
bool Present(bool repeat)
{
    if (WebHidden()) {
        pageBehind = pageBehind || !repeat;
        return false;
    }
    if (repeat && !pageBehind)
        return false;
    pageBehind = false;
    WebPresent();
    return true;
}

} // namespace

void PlatformNotePlaying(bool nowPlaying)
{
    playing = nowPlaying;
    // The page holds the screen awake while the game is played. The sound
    // wakes at once too: with fast-forward held the loop never idles.
    WebNotePlaying(playing);
    if (playing)
        WebRestSound(false);
}

void PlatformIdle(Uint32 ticks)
{
    double wait = ticks;
    const bool hidden = WebHidden();
    if (hidden && !playing)
        wait = HiddenWait;
    else if (still && !PadPresent())
        wait = StillWait;
    WebRestSound(hidden || !playing);
    Yield(wait);
}

// In fast-forward a frame is due on every pass, so the loop never idles; the
// browser still gets its turn about once per display refresh to show a frame
// and deliver input.
void PlatformPresent(SDL_Surface* surface, bool repeat)
{
    SDL_Flip(surface);
    still = !Present(repeat);
    if (emscripten_get_now() - lastYield >= 16)
        Yield(0);
}
