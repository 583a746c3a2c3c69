// SDL 2 underneath sdl12-compat, reached through the loaded library: its
// virtual joysticks stand in for a game pad on the desktop build and for the
// handheld's button block on the handheld build. Classic SDL 1.2 has none.
#pragma once

#include <SDL.h>
#include <string>

struct Sdl2 {
    struct Guid {
        Uint8 data[16];
    };
    int (*InitSubSystem)(Uint32);
    void (*QuitSubSystem)(Uint32);
    int (*JoystickAttachVirtual)(int, int, int, int);
    int (*JoystickDetachVirtual)(int);
    Guid (*JoystickGetDeviceGUID)(int);
    void (*JoystickGetGUIDString)(Guid, char*, int);
    int (*GameControllerAddMapping)(const char*);
    int (*IsGameController)(int);
    void* (*JoystickOpen)(int);
    void (*JoystickClose)(void*);
    int (*JoystickSetVirtualButton)(void*, int, Uint8);
    int (*JoystickSetVirtualAxis)(void*, int, Sint16);
    int (*JoystickSetVirtualHat)(void*, int, Uint8);
    const char* (*GetError)();

    static const Uint32 InitJoystick = 0x200, InitGameController = 0x2000;

    // Empty when the SDL 1.2 in use is sdl12-compat and its SDL 2 offers
    // virtual joysticks; otherwise why not. The SDL 2 library may be loaded
    // under classic SDL 1.2 too (SDL_mixer's MIDI library needs it), but
    // classic SDL never looks at its joysticks.
    std::string Load();
};
