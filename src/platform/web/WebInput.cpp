// The page's own input in the browser: its on-screen buttons and taps on the
// game's screen (web/index.html). The page calls Module.sendInput("press" or
// "release", button) or Module.sendInput("tap", x, y) with a game pixel; the
// items wait in Module.webInput until the main loop takes them. Both the
// packing of an item and its reading back are here, so the page and the game
// cannot come to disagree on it.
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "platform/web/Web.h"
#include <emscripten.h>

namespace
{

enum InputKind { InputPress, InputRelease, InputTap };

} // namespace

// The kinds' numbers come from the enumeration above.
EM_JS(void, WebListen, (int press, int release, int tap), {
    var kinds = {press : press, release : release, tap : tap};
    Module.webInput = [];
    Module.sendInput = function(kind, a, b)
    {
        if (Object.prototype.hasOwnProperty.call(kinds, kind))
            Module.webInput.push([ kinds[kind], a | 0, b | 0 ]);
    };
});

// The kind of the next item, its values in `a` and `b`; -1 when none waits.
EM_JS(int, WebTakeInput, (int* a, int* b), {
    var queue = Module.webInput;
    if (!queue || !queue.length)
        return -1;
    var item = queue.shift();
    HEAP32[a >> 2] = item[1];
    HEAP32[b >> 2] = item[2];
    return item[0];
});

void ListenToThePage()
{
    WebListen(InputPress, InputRelease, InputTap);
}

void ReadPageInput()
{
    int a = 0, b = 0;
    for (int kind; (kind = WebTakeInput(&a, &b)) >= 0;) {
        if (kind == InputTap) {
            // A pixel of the game's screen; the game says what a tap there means.
            if (a < 0 || b < 0 || a > 0xffff || b > 0x7fff)
                continue;
            SDL_Event event = {};
            event.user.type = EventTap;
            event.user.code = TapCode(a, b);
            SDL_PushEvent(&event);
        } else if (a >= 0 && a < ButtonCount) {
            QueueButtonEvent(a, kind == InputPress);
        }
    }
}
