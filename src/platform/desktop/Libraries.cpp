// The system libraries underneath the desktop's SDL layer, reached through
// dlopen since the game does not link them: the X library's loss of its
// display, and the lines the sound and Wayland libraries would print about
// what the game reports in a line of its own.
#include "platform/desktop/Desktop.h"
#include <SDL_mixer.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{

// Losing the connection to the X server (the server gone, the window
// killed) makes the X library end the program from inside the call that
// found out, while the audio thread still runs: the libraries' finalisers
// then pull code from under that thread, which crashed. The sound is stopped
// first; the X library then ends the program as before.
extern "C" int OnDisplayLost(void*)
{
    fputs("Crawlway: lost the connection to the display\n", stderr);
    Mix_CloseAudio();
    return 0;
}

// Without a sound card the sound library prints its own account of the
// failed open, eight lines of it, before the game's one line that says it
// plays without sound and gives the SDL layer's reason. Its messages are
// turned off; the SDL layer opens the same library later, and the setting
// lives in the library, so it stays loaded.
extern "C" void QuietSoundLibrary(const char*, int, const char*, int, const char*, ...) {}

void SilenceSoundLibrary()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(QuietSoundLibrary);
}

// Without XDG_RUNTIME_DIR (root after su, a bare console) SDL's probe for a
// Wayland display cannot connect, and the Wayland library says so in a line
// of its own before the game's. It logs nothing else a player needs, and the
// setting lives in the library, which SDL opens later.
extern "C" void QuietWaylandLibrary(const char*, va_list) {}

void SilenceWaylandProbe()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if ((runtime && *runtime) || getenv("WAYLAND_SOCKET"))
        return;
    void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!wayland)
        return;
    using Handler = void (*)(const char*, va_list);
    using SetHandler = void (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(wayland, "wl_log_set_handler_client")))
        set(QuietWaylandLibrary);
}

} // namespace

void SilenceLibraries()
{
    SilenceSoundLibrary();
    SilenceWaylandProbe();
}

// The X library is there only when the SDL layer runs on X.
void WatchDisplayConnection()
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler")))
        set(OnDisplayLost);
    dlclose(x11);
}
