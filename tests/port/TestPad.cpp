// A game pad for the port's test, preloaded into the game: when the game
// brings up SDL's joysticks, an SDL 2 virtual joystick with 15 buttons is
// attached first. It is a plain joystick, not a game controller: only the
// firmware's mapping, handed over by the launcher, makes one of it. Each line
// "BUTTON 1" or "BUTTON 0" written to the FIFO named by CRAWLWAY_TEST_PAD
// presses or releases one of its raw buttons. Nothing of the C++ runtime is
// used, so it loads into the game as it is.
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace
{

const uint32_t InitJoystick = 0x200, InitGameController = 0x2000;
const int ButtonCount = 15;

using InitFunction = int (*)(uint32_t);
using SetButtonFunction = int (*)(void*, int, uint8_t);

void* joystick = nullptr;
SetButtonFunction setButton = nullptr;

void* Listen(void* path)
{
    for (;;) {
        // Opening a FIFO waits for a writer; each writer's lines are read
        // until it closes.
        FILE* fifo = fopen(static_cast<const char*>(path), "r");
        if (!fifo)
            return nullptr;
        char line[64];
        int button = 0, down = 0;
        while (fgets(line, sizeof line, fifo))
            if (sscanf(line, "%d %d", &button, &down) == 2 && button >= 0 && button < ButtonCount)
                setButton(joystick, button, uint8_t(down ? 1 : 0));
        fclose(fifo);
    }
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
    // for it.
    const int unknownType = 0;
    int index = -1;
    if (init && attach && open && setButton && init(InitJoystick | InitGameController) == 0)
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
    const auto isController = reinterpret_cast<int (*)(int)>(dlsym(sdl2, "SDL_IsGameController"));
    fprintf(stderr, "test pad: attached, GUID %s, %s\n", text,
            isController && isController(index) ? "a game controller" : "not a game controller");
    pthread_t thread;
    pthread_create(&thread, nullptr, Listen, const_cast<char*>(path));
    pthread_detach(thread);
}

} // namespace

// SDL 1.2's entry points, which sdl12-compat has, wrapped.
extern "C" int SDL_Init(uint32_t flags)
{
    if (flags & InitJoystick)
        Attach();
    static const auto next = reinterpret_cast<InitFunction>(dlsym(RTLD_NEXT, "SDL_Init"));
    return next(flags);
}

extern "C" int SDL_InitSubSystem(uint32_t flags)
{
    if (flags & InitJoystick)
        Attach();
    static const auto next = reinterpret_cast<InitFunction>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    return next(flags);
}
