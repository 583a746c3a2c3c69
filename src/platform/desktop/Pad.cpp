// A game pad as joystick 0 on a desktop. With SDL12COMPAT_USE_GAME_CONTROLLERS=1
// the SDL layer numbers every known pad's buttons in one order, whatever the
// device, which the controls' table (Controls.cpp) maps to the handheld's
// buttons. The d-pad, the hat 0 and the left stick (axes 0 and 1) are the
// cursor's directions; Guide, the stick clicks, the other axes and hats do
// nothing.
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "platform/desktop/Desktop.h"

namespace
{

// Directions as bits, the hat's own encoding.
struct Direction {
    Uint8 bit;
    int button;
};
const Direction Directions[] = {
    {SDL_HAT_UP, ButtonUp},
    {SDL_HAT_DOWN, ButtonDown},
    {SDL_HAT_LEFT, ButtonLeft},
    {SDL_HAT_RIGHT, ButtonRight},
};

// The bit of a handheld button that is a direction, or 0.
Uint8 DirectionBit(int button)
{
    for (const Direction& d : Directions)
        if (d.button == button)
            return d.bit;
    return 0;
}

// The d-pad, the hat and the stick may point at once; a direction is held
// while any of them holds it, so letting go of one leaves it to the others.
struct PadDirections {
    Uint8 dpad, hat, stickX, stickY;

    Uint8 Held() const
    {
        return dpad | hat | stickX | stickY;
    }
};
PadDirections pad = {0, 0, 0, 0};

// Further out to press than to let go, so a stick resting near the threshold
// does not chatter.
const int StickPress = 16384;
const int StickRelease = 12288;

// Turns the change of the held directions into button events: the first
// replaces the pad event, the others are queued behind it.
void EmitDirectionChanges(SDL_Event* event, Uint8 before)
{
    const Uint8 after = pad.Held();
    SDL_Event changes[8];
    int count = 0;
    // Releases first: a held button acts again on every press, so the old
    // direction must let go before the new one presses.
    for (const Direction& d : Directions)
        if ((before & d.bit) && !(after & d.bit))
            MakeButtonEvent(&changes[count++], d.button, false);
    for (const Direction& d : Directions)
        if (!(before & d.bit) && (after & d.bit))
            MakeButtonEvent(&changes[count++], d.button, true);

    if (count == 0) {
        event->type = SDL_NOEVENT;
        return;
    }
    *event = changes[0];
    for (int i = 1; i < count; ++i)
        QueueButtonEvent(changes[i].jbutton.button, changes[i].type == SDL_JOYBUTTONDOWN);
}

Uint8 StickBits(Uint8 held, Sint16 value, Uint8 negative, Uint8 positive)
{
    if (value < -((held & negative) ? StickRelease : StickPress))
        return negative;
    if (value > ((held & positive) ? StickRelease : StickPress))
        return positive;
    return 0;
}

} // namespace

bool PadOpen()
{
    return SDL_NumJoysticks() > 0 && SDL_JoystickOpened(0);
}

void TranslatePad(SDL_Event* event)
{
    const Uint8 before = pad.Held();
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        const bool down = event->type == SDL_JOYBUTTONDOWN;
        const int button = ButtonForSdlPad(event->jbutton.button);
        if (const Uint8 bit = DirectionBit(button)) {
            pad.dpad = down ? (pad.dpad | bit) : (pad.dpad & ~bit);
            EmitDirectionChanges(event, before);
        } else if (button < 0) {
            event->type = SDL_NOEVENT;
        } else {
            MakeButtonEvent(event, button, down);
        }
        return;
    }
    case SDL_JOYHATMOTION:
        if (event->jhat.hat != 0) {
            event->type = SDL_NOEVENT;
            return;
        }
        pad.hat = event->jhat.value;
        EmitDirectionChanges(event, before);
        return;
    case SDL_JOYAXISMOTION:
        if (event->jaxis.axis == 0)
            pad.stickX = StickBits(pad.stickX, event->jaxis.value, SDL_HAT_LEFT, SDL_HAT_RIGHT);
        else if (event->jaxis.axis == 1)
            pad.stickY = StickBits(pad.stickY, event->jaxis.value, SDL_HAT_UP, SDL_HAT_DOWN);
        EmitDirectionChanges(event, before);
        return;
    }
}

void ReadPadButtons(SDL_Joystick* joystick, Uint8* buttons)
{
    // The pad's held directions are brought in line as well, since the
    // changes the next pad event makes are counted from them.
    PadDirections now = {0, 0, 0, 0};
    if (joystick && PadOpen()) {
        const int count = SDL_JoystickNumButtons(joystick);
        for (int padButton = 0; padButton < count; ++padButton) {
            const int button = ButtonForSdlPad(padButton);
            if (button < 0 || !SDL_JoystickGetButton(joystick, padButton))
                continue;
            if (const Uint8 bit = DirectionBit(button))
                now.dpad |= bit;
            else
                buttons[button] = 1;
        }
        if (SDL_JoystickNumHats(joystick) > 0)
            now.hat = SDL_JoystickGetHat(joystick, 0);
        if (SDL_JoystickNumAxes(joystick) > 1) {
            now.stickX = StickBits(pad.stickX, SDL_JoystickGetAxis(joystick, 0), SDL_HAT_LEFT,
                                   SDL_HAT_RIGHT);
            now.stickY =
                StickBits(pad.stickY, SDL_JoystickGetAxis(joystick, 1), SDL_HAT_UP, SDL_HAT_DOWN);
        }
    }
    pad = now;
    for (const Direction& d : Directions)
        if (pad.Held() & d.bit)
            buttons[d.button] = 1;
}
