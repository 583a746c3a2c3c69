// A handheld's built-in pad for the port's test, preloaded into every program
// the stand-in firmware starts: in each that brings up SDL 2's joysticks (the
// game through the SDL layer, the stand-in gptokeyb directly), an SDL 2
// virtual joystick with 15 raw buttons is attached first. It is a plain
// joystick, as the pad of a handheld is: only the firmware's mapping makes a
// game controller of it, and nothing here starts SDL 2's game-controller
// subsystem. The pad's state is the file named by CRAWLWAY_TEST_PAD, one
// character per raw button, '1' for held; each program reads it, as each
// would read the one device, and sets its buttons as it finds them. Nothing
// of the C++ runtime is used, so it loads into any program as it is.
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace
{

const uint32_t InitJoystick = 0x200, InitGameController = 0x2000;
const int ButtonCount = 15;

using InitFunction = int (*)(uint32_t);
using SetButtonFunction = int (*)(void*, int, uint8_t);

void* joystick = nullptr;
SetButtonFunction setButton = nullptr;

// Reads the pad's state every 10 ms, as a device is polled, and passes each
// change on to the virtual joystick.
void* Watch(void* path)
{
    char held[ButtonCount] = {};
    const timespec period = {0, 10 * 1000 * 1000};
    for (;;) {
        char state[ButtonCount + 1] = {};
        if (FILE* file = fopen(static_cast<const char*>(path), "r")) {
            const size_t read = fread(state, 1, ButtonCount, file);
            fclose(file);
            for (size_t button = 0; button < read; ++button) {
                const char now = state[button] == '1';
                if (now != held[button]) {
                    held[button] = now;
                    setButton(joystick, int(button), uint8_t(now));
                }
            }
        }
        nanosleep(&period, nullptr);
    }
    return nullptr;
}

void Attach()
{
    static bool attached = false;
    const char* path = getenv("CRAWLWAY_TEST_PAD");
    if (attached || !path)
        return;
    attached = true;
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW);
    if (!sdl2) {
        fprintf(stderr, "test pad: no SDL 2: %s\n", dlerror());
        return;
    }
    const auto init = reinterpret_cast<InitFunction>(dlsym(sdl2, "SDL_InitSubSystem"));
    const auto attach =
        reinterpret_cast<int (*)(int, int, int, int)>(dlsym(sdl2, "SDL_JoystickAttachVirtual"));
    const auto open = reinterpret_cast<void* (*)(int)>(dlsym(sdl2, "SDL_JoystickOpen"));
    setButton = reinterpret_cast<SetButtonFunction>(dlsym(sdl2, "SDL_JoystickSetVirtualButton"));
    // A virtual joystick of unknown type: SDL 2 makes no mapping of its own
    // for it. Attaching one needs the joystick subsystem, which the program
    // is starting anyway.
    const int unknownType = 0;
    int index = -1;
    if (init && attach && open && setButton && init(InitJoystick) == 0)
        index = attach(unknownType, 2, ButtonCount, 0);
    joystick = index >= 0 ? open(index) : nullptr;
    if (!joystick) {
        fprintf(stderr, "test pad: no virtual joystick\n");
        return;
    }
    // Its GUID, which the firmware's mapping names, goes to the log.
    struct Guid {
        uint8_t data[16];
    };
    const auto guid = reinterpret_cast<Guid (*)(void*)>(dlsym(sdl2, "SDL_JoystickGetGUID"));
    const auto guidString =
        reinterpret_cast<void (*)(Guid, char*, int)>(dlsym(sdl2, "SDL_JoystickGetGUIDString"));
    char text[33] = "";
    if (guid && guidString)
        guidString(guid(joystick), text, sizeof text);
    fprintf(stderr, "test pad: attached, GUID %s\n", text);
    pthread_t thread;
    pthread_create(&thread, nullptr, Watch, const_cast<char*>(path));
    pthread_detach(thread);
}

InitFunction Next(const char* name)
{
    return reinterpret_cast<InitFunction>(dlsym(RTLD_NEXT, name));
}

} // namespace

// SDL_Init and SDL_InitSubSystem, wrapped: SDL 1.2's in the game, which
// sdl12-compat has, and SDL 2's in the stand-in gptokeyb. Both number the
// joystick subsystem alike; SDL 2's game controllers bring joysticks up too.
extern "C" int SDL_Init(uint32_t flags)
{
    if (flags & (InitJoystick | InitGameController))
        Attach();
    static const InitFunction next = Next("SDL_Init");
    return next(flags);
}

extern "C" int SDL_InitSubSystem(uint32_t flags)
{
    if (flags & (InitJoystick | InitGameController))
        Attach();
    static const InitFunction next = Next("SDL_InitSubSystem");
    return next(flags);
}
