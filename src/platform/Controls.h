// The one table of the controls: for each of the handheld's buttons, the keys
// and the game pad's button that stand for it on a desktop and in a browser.
// The keyboard and both pad maps are read from it; the README's controls
// table and the page's key line are checked against it by the tests.
#pragma once

#include <SDL.h>

struct KeyName {
    SDLKey key;
    const char* name; // as the README names it
};

struct Control {
    int button;       // the handheld's number
    const char* name; // the handheld's label
    KeyName keys[3];  // the keys that stand for it; SDLK_UNKNOWN ends the list
    int sdlPad;       // the pad's button in the SDL layer's standard order
    int browserPad;   // the pad's button in the browser's standard mapping
    const char* padName;
};

extern const Control Controls[];
extern const int ControlCount;

// The handheld button a key stands for, or -1.
int ButtonForKey(SDLKey key);
// The handheld button a pad's button stands for, numbered the SDL layer's
// way or the browser's, or -1.
int ButtonForSdlPad(int padButton);
int ButtonForBrowserPad(int padButton);
