// The handheld build's joystick 0 in the tests; see HandheldPad.h.
#include "HandheldPad.h"
#include <cstdlib>

extern "C" int __real_SDL_Init(Uint32 flags);

namespace handheldpad
{

bool attach = true;
std::string missing;

namespace
{
Sdl2 sdl2 = {};
// SDL 2's handle of the attached joystick. SDL_Quit detaches it with the
// rest of SDL 2's joysticks, so it is only good until the game ends.
void* device = nullptr;
} // namespace

bool SetButton(int button, bool down)
{
    return device && sdl2.JoystickSetVirtualButton(device, button, down ? 1 : 0) == 0;
}

} // namespace handheldpad

extern "C" int __wrap_SDL_Init(Uint32 flags)
{
    using namespace handheldpad;
    device = nullptr;
    if (!(flags & SDL_INIT_JOYSTICK) || !attach)
        return __real_SDL_Init(flags);
    // The same order as a pad plugged in before start-up: SDL 1.2 up without
    // its joystick, SDL 2's joystick with the device attached, then SDL
    // 1.2's joystick, which finds it as joystick 0.
    // SDL 2 drops joystick input while none of its windows has the keyboard
    // focus, and the dummy video driver's window never gets it.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    const int status = __real_SDL_Init(flags & ~SDL_INIT_JOYSTICK);
    if (status < 0)
        return status;
    missing = sdl2.Load();
    if (!missing.empty())
        return SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    if (sdl2.InitSubSystem(Sdl2::InitJoystick) < 0) {
        missing = sdl2.GetError();
        return SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    }
    const int index = sdl2.JoystickAttachVirtual(0, 0, 19, 0);
    device = index < 0 ? nullptr : sdl2.JoystickOpen(index);
    if (!device)
        missing = sdl2.GetError();
    const int joystickStatus = SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    // SDL 1.2 now holds SDL 2's joystick: the game's SDL_Quit takes it down,
    // and the device with it, as on a machine of its own.
    sdl2.QuitSubSystem(Sdl2::InitJoystick);
    return joystickStatus;
}
