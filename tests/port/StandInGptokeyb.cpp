// A stand-in for the firmware's gptokeyb in the port's test, run as
//   gptokeyb NAME [-c KEYMAP]
// As the firmware's does, it opens the handheld's pad as an SDL 2 game
// controller, which only the firmware's mapping (SDL_GAMECONTROLLERCONFIG)
// makes of its raw buttons, and types a key for each button the key map
// (gptokeyb's "button = key" lines) names, for as long as the button is
// held; the d-pad's and left stick's directions likewise. The firmware's
// uinput keyboard is the X server's test extension here. The firmware's
// hotkey, the pad's guide button, ends every process started as NAME. Its
// calls are recorded in /firmware-state/calls, as the stand-in control file
// records the launcher's.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace
{

const unsigned InitGameController = 0x2000;
const int AxisLeftX = 0, AxisLeftY = 1, StickThreshold = 16384;

// gptokeyb's names of the pad's buttons in SDL 2's order, then the left
// stick's four directions.
const char* const Inputs[] = {"a",
                              "b",
                              "x",
                              "y",
                              "back",
                              "guide",
                              "start",
                              "l3",
                              "r3",
                              "l1",
                              "r1",
                              "up",
                              "down",
                              "left",
                              "right",
                              "left_analog_up",
                              "left_analog_down",
                              "left_analog_left",
                              "left_analog_right"};
const int InputCount = sizeof Inputs / sizeof Inputs[0], ButtonInputs = 15, Guide = 5;

// gptokeyb's key names that are not the X server's.
const char* const KeyNames[][2] = {
    {"enter", "Return"}, {"backspace", "BackSpace"}, {"esc", "Escape"},  {"up", "Up"},
    {"down", "Down"},    {"left", "Left"},           {"right", "Right"}, {"space", "space"}};

struct X {
    void* display;
    unsigned long (*keysym)(const char*);
    unsigned char (*keycode)(void*, unsigned long);
    int (*fake)(void*, unsigned, int, unsigned long);
    int (*flush)(void*);
};

void Record(const char* line)
{
    if (FILE* calls = fopen("/firmware-state/calls", "a")) {
        fprintf(calls, "%s\n", line);
        fclose(calls);
    }
}

// The X key code each input types, 0 for none.
void ReadMap(const char* path, X& x, unsigned char* codes)
{
    FILE* file = fopen(path, "r");
    if (!file) {
        fprintf(stderr, "gptokeyb: cannot read %s\n", path);
        return;
    }
    char line[256];
    int mapped = 0;
    while (fgets(line, sizeof line, file)) {
        char input[64], key[64];
        if (line[0] == '#' || sscanf(line, " %63[a-z0-9_] = %63s", input, key) != 2)
            continue;
        const char* name = key;
        for (const auto& pair : KeyNames)
            if (strcmp(key, pair[0]) == 0)
                name = pair[1];
        for (int i = 0; i < InputCount; ++i)
            if (strcmp(input, Inputs[i]) == 0 && (codes[i] = x.keycode(x.display, x.keysym(name))))
                ++mapped;
    }
    fclose(file);
    fprintf(stderr, "gptokeyb: %d inputs mapped to keys by %s\n", mapped, path);
}

// Ends each other process one of whose words is NAME or a path to it.
void End(const char* name)
{
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const int pid = atoi(entry->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        char path[64], words[4096];
        snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
        FILE* file = fopen(path, "r");
        if (!file)
            continue;
        const size_t length = fread(words, 1, sizeof words - 1, file);
        fclose(file);
        words[length] = 0;
        for (size_t at = 0; at < length; at += strlen(words + at) + 1) {
            const char* slash = strrchr(words + at, '/');
            if (strcmp(slash ? slash + 1 : words + at, name) == 0) {
                kill(pid, SIGTERM);
                break;
            }
        }
    }
    if (proc)
        closedir(proc);
}

template <typename Function> Function Find(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

int main(int argc, char** argv)
{
    char call[512] = "gptokeyb";
    for (int i = 1; i < argc; ++i)
        snprintf(call + strlen(call), sizeof call - strlen(call), " %s", argv[i]);
    Record(call);
    if (argc < 2)
        return 2;
    const char* name = argv[1];
    const char* keymap = argc >= 4 && strcmp(argv[2], "-c") == 0 ? argv[3] : nullptr;

    X x = {};
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
    auto open =
        x11 ? reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay")) : nullptr;
    x.display = open ? open(nullptr) : nullptr;
    if (!x.display || !xtst) {
        fprintf(stderr, "gptokeyb: no X display to type into\n");
        return 1;
    }
    x.keysym = reinterpret_cast<decltype(x.keysym)>(dlsym(x11, "XStringToKeysym"));
    x.keycode = reinterpret_cast<decltype(x.keycode)>(dlsym(x11, "XKeysymToKeycode"));
    x.flush = reinterpret_cast<decltype(x.flush)>(dlsym(x11, "XFlush"));
    x.fake = reinterpret_cast<decltype(x.fake)>(dlsym(xtst, "XTestFakeKeyEvent"));
    unsigned char codes[InputCount] = {};
    if (keymap)
        ReadMap(keymap, x, codes);

    // SDL 2 from the global scope, so that SDL_Init is found where a
    // preloaded library may have wrapped it.
    if (!dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        fprintf(stderr, "gptokeyb: no SDL 2\n");
        return 1;
    }
    const auto init = Find<int (*)(unsigned)>("SDL_Init");
    const auto count = Find<int (*)()>("SDL_NumJoysticks");
    const auto isController = Find<int (*)(int)>("SDL_IsGameController");
    const auto openController = Find<void* (*)(int)>("SDL_GameControllerOpen");
    const auto update = Find<void (*)()>("SDL_GameControllerUpdate");
    const auto button = Find<unsigned char (*)(void*, int)>("SDL_GameControllerGetButton");
    const auto axis = Find<short (*)(void*, int)>("SDL_GameControllerGetAxis");
    const auto error = Find<const char* (*)()>("SDL_GetError");
    if (init(InitGameController) != 0) {
        fprintf(stderr, "gptokeyb: %s\n", error());
        return 1;
    }
    void* pad = nullptr;
    for (int i = 0; i < count() && !pad; ++i)
        if (isController(i))
            pad = openController(i);
    fprintf(stderr, "gptokeyb: %s\n", pad ? "the pad is a game controller" : "no game controller");
    if (!pad)
        return 1;

    bool held[InputCount] = {};
    const timespec period = {0, 10 * 1000 * 1000};
    for (;;) {
        update();
        bool now[InputCount];
        for (int i = 0; i < ButtonInputs; ++i)
            now[i] = button(pad, i) != 0;
        const int stickX = axis(pad, AxisLeftX), stickY = axis(pad, AxisLeftY);
        now[ButtonInputs] = stickY < -StickThreshold;
        now[ButtonInputs + 1] = stickY > StickThreshold;
        now[ButtonInputs + 2] = stickX < -StickThreshold;
        now[ButtonInputs + 3] = stickX > StickThreshold;
        if (now[Guide]) {
            char line[128];
            snprintf(line, sizeof line, "hotkey: ending %s", name);
            Record(line);
            End(name);
            return 0;
        }
        for (int i = 0; i < InputCount; ++i) {
            if (now[i] == held[i])
                continue;
            held[i] = now[i];
            if (codes[i]) {
                x.fake(x.display, codes[i], now[i], 0);
                x.flush(x.display);
                fprintf(stderr, "gptokeyb: %s %s\n", Inputs[i], now[i] ? "down" : "up");
            }
        }
        nanosleep(&period, nullptr);
    }
}
