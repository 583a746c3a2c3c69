// The controls' table and its look-ups.
#include "platform/Controls.h"
#include "platform/Platform.h"

// The d-pad's buttons follow the face buttons, shoulders and menu buttons in
// the SDL layer's order (11 to 14), and come after the triggers, stick clicks
// and menu buttons in the browser's (12 to 15). The hat and the left stick
// stand for the same directions as the d-pad.
const Control Controls[] = {
    {ButtonUp, "Up", {{SDLK_UP, "↑"}}, 11, 12, "d-pad, hat or left stick up"},
    {ButtonLeft, "Left", {{SDLK_LEFT, "←"}}, 13, 14, "d-pad, hat or left stick left"},
    {ButtonDown, "Down", {{SDLK_DOWN, "↓"}}, 12, 13, "d-pad, hat or left stick down"},
    {ButtonRight, "Right", {{SDLK_RIGHT, "→"}}, 14, 15, "d-pad, hat or left stick right"},
    {ButtonStart,
     "Start",
     {{SDLK_RETURN, "Return"}, {SDLK_KP_ENTER, "keypad Enter"}, {SDLK_p, "P"}},
     6,
     9,
     "Start"},
    {ButtonSelect, "Select", {{SDLK_BACKSPACE, "Backspace"}}, 4, 8, "Back"},
    {ButtonL, "L", {{SDLK_q, "Q"}}, 9, 4, "left shoulder"},
    {ButtonR, "R", {{SDLK_w, "W"}}, 10, 5, "right shoulder"},
    {ButtonA, "A", {{SDLK_z, "Z"}}, 0, 0, "bottom face (A)"},
    {ButtonB, "B", {{SDLK_x, "X"}}, 1, 1, "right face (B)"},
    {ButtonX, "X", {{SDLK_c, "C"}}, 2, 2, "left face (X)"},
    {ButtonY, "Y", {{SDLK_v, "V"}}, 3, 3, "top face (Y)"},
};
const int ControlCount = sizeof Controls / sizeof Controls[0];

int ButtonForKey(SDLKey key)
{
    if (key == SDLK_UNKNOWN)
        return -1;
    for (const Control& control : Controls)
        for (const KeyName& k : control.keys)
            if (k.key == key)
                return control.button;
    return -1;
}

int ButtonForSdlPad(int padButton)
{
    for (const Control& control : Controls)
        if (control.sdlPad == padButton)
            return control.button;
    return -1;
}

int ButtonForBrowserPad(int padButton)
{
    for (const Control& control : Controls)
        if (control.browserPad == padButton)
            return control.button;
    return -1;
}
