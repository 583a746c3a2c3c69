// A game pad in the browser, read through the Gamepad API on every turn the
// main loop gives the browser: a pad with the standard mapping, its buttons
// numbered the browser's way in the controls' table (Controls.cpp), and its
// left stick as the cursor's directions. Triggers, stick clicks and the home
// button do nothing.
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "platform/web/Web.h"
#include <emscripten.h>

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

namespace
{

const int PadButtonCount = 16;
const Uint32 PadConnected = 1u << 20;
// The stick's directions follow the buttons, one bit each.
const int StickButtons[] = {ButtonUp, ButtonDown, ButtonLeft, ButtonRight};

Uint32 padBits = 0; // the pad's buttons, stick directions and presence as last read
Uint32 padHeld = 0; // the handheld buttons they hold, one bit each

} // namespace

bool PadPresent()
{
    return padBits & PadConnected;
}

// Releases first: a held button acts again on every press, so the old
// direction must let go before the new one presses.
void ReadPad()
{
    padBits = WebReadPad(padBits);
    Uint32 held = 0;
    for (int b = 0; b < PadButtonCount; ++b) {
        const int button = ButtonForBrowserPad(b);
        if ((padBits & (1u << b)) && button >= 0)
            held |= 1u << button;
    }
    for (int d = 0; d < 4; ++d)
        if (padBits & (1u << (16 + d)))
            held |= 1u << StickButtons[d];
    for (int button = 0; button < ButtonCount; ++button)
        if ((padHeld & ~held) & (1u << button))
            QueueButtonEvent(button, false);
    for (int button = 0; button < ButtonCount; ++button)
        if ((held & ~padHeld) & (1u << button))
            QueueButtonEvent(button, true);
    padHeld = held;
}
