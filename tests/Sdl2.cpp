// SDL 2's virtual joysticks, found in the library sdl12-compat loaded.
#include "Sdl2.h"
#include <dlfcn.h>
#include <type_traits>

std::string Sdl2::Load()
{
    // sdl12-compat reports itself as 1.2.50 or later; classic SDL is 1.2.15.
    const SDL_version* linked = SDL_Linked_Version();
    if (linked->patch < 50)
        return "classic SDL 1.2." + std::to_string(linked->patch) +
               " has no virtual joysticks (only sdl12-compat's SDL 2 underneath offers them)";
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return "no SDL 2 underneath sdl12-compat";
    bool all = true;
    auto find = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        all = all && function;
    };
    find(InitSubSystem, "SDL_InitSubSystem");
    find(QuitSubSystem, "SDL_QuitSubSystem");
    find(JoystickAttachVirtual, "SDL_JoystickAttachVirtual");
    find(JoystickDetachVirtual, "SDL_JoystickDetachVirtual");
    find(JoystickGetDeviceGUID, "SDL_JoystickGetDeviceGUID");
    find(JoystickGetGUIDString, "SDL_JoystickGetGUIDString");
    find(GameControllerAddMapping, "SDL_GameControllerAddMapping");
    find(IsGameController, "SDL_IsGameController");
    find(JoystickOpen, "SDL_JoystickOpen");
    find(JoystickClose, "SDL_JoystickClose");
    find(JoystickSetVirtualButton, "SDL_JoystickSetVirtualButton");
    find(JoystickSetVirtualAxis, "SDL_JoystickSetVirtualAxis");
    find(JoystickSetVirtualHat, "SDL_JoystickSetVirtualHat");
    find(GetError, "SDL_GetError");
    return all ? "" : "the SDL 2 underneath has no virtual joysticks";
}
