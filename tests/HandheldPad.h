// Joystick 0 for the handheld build's tests. The test binary is linked with
// --wrap=SDL_Init: whenever the game brings up SDL's joystick, an SDL 2
// virtual joystick with the handheld's 19 buttons (no axes, no hats) is
// attached first, so sdl12-compat opens it as joystick 0 and reports its
// buttons under their own numbers, as the handheld's driver does.
#pragma once

#include "Sdl2.h"
#include <string>

namespace handheldpad
{

// False: the next SDL_Init finds no joystick at all.
extern bool attach;
// Why no joystick could be attached (classic SDL 1.2 has no virtual ones),
// empty when one was.
extern std::string missing;

// Presses or releases a button of the attached joystick; SDL reports it on
// its next look at the event queue. False when no joystick is attached.
bool SetButton(int button, bool down);

} // namespace handheldpad
