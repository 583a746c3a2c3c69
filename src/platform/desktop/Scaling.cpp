// Where the window sits on the screen, through the libraries under the SDL
// layer. Whole-factor scaling on sdl12-compat: the 320 x 240 screen is drawn into an
// SDL 2 window by a renderer that scales it to the largest size that fits,
// 4.5 times on a 1080-line screen, where game pixels come out 4 or 5 screen
// pixels wide and moving sprites shimmer. SDL 2 can hold that scale to whole
// factors, centred between black borders. Its functions, and the X
// library's, are those of the libraries the compat layer has loaded, found
// through dlopen; classic SDL 1.2 does not scale at all. Its full screen, a
// window of its own, needs raising now and then instead.
#include "platform/desktop/Desktop.h"
#include <cstdint>
#include <dlfcn.h>

namespace
{

// SDL 2's window-manager information, as far as X goes.
struct WindowInfo {
    uint8_t version[3];
    int subsystem;
    union {
        struct {
            void* display;
            unsigned long window;
        } x11;
        uint8_t rest[64];
    } info;
};
const int SubsystemX11 = 2;
const int SubsystemClassicX11 = 0;
const uint32_t WindowFullScreen = 0x1;

struct Sdl2 {
    void* (*getWindow)();
    void* (*getRenderer)(void*);
    int (*setIntegerScale)(void*, int);
    uint32_t (*getWindowFlags)(void*);
    void (*getWindowSize)(void*, int*, int*);
    void (*setWindowSize)(void*, int, int);
    int (*getWindowInfo)(void*, WindowInfo*);
    void (*setWindowPosition)(void*, int, int);
};
const int PositionCentred = 0x2FFF0000;

template <typename Function> void Find(void* library, const char* name, Function*& function)
{
    function = reinterpret_cast<Function*>(dlsym(library, name));
}

// Width and height of an X window, or false.
bool XSize(void* x11, void* display, unsigned long window, int* w, int* h)
{
    using GetGeometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*,
                                unsigned*, unsigned*, unsigned*);
    const auto getGeometry = reinterpret_cast<GetGeometry>(dlsym(x11, "XGetGeometry"));
    unsigned long root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!getGeometry ||
        !getGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    *w = int(width);
    *h = int(height);
    return true;
}

// SDL 2 takes the window's size from what it asked for, not always from
// what it got. A window manager that fills the screen with every window
// (matchbox) leaves SDL 2 drawing the picture at the left of a wider window;
// with no window manager at all, a full screen stays the size of the window
// it was, showing a piece of the picture. The window's real size is read
// from the X server: in a window SDL 2 is told it, and a full screen that did
// not grow is grown to the screen, as nobody else will.
// True when it changed a size.
bool MatchTheRealSize(const Sdl2& sdl2, void* window)
{
    WindowInfo info = {};
    info.version[0] = 2;
    if (!sdl2.getWindowInfo || !sdl2.getWindowInfo(window, &info) || info.subsystem != SubsystemX11)
        return false;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11)
        return false;
    bool changed = false;
    using DefaultRoot = unsigned long (*)(void*);
    using MoveResize = int (*)(void*, unsigned long, int, int, unsigned, unsigned);
    using Flush = int (*)(void*);
    const auto defaultRoot = reinterpret_cast<DefaultRoot>(dlsym(x11, "XDefaultRootWindow"));
    const auto moveResize = reinterpret_cast<MoveResize>(dlsym(x11, "XMoveResizeWindow"));
    const auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    int realW = 0, realH = 0, screenW = 0, screenH = 0, sdlW = 0, sdlH = 0;
    if (defaultRoot && moveResize && flush &&
        XSize(x11, info.info.x11.display, info.info.x11.window, &realW, &realH) &&
        XSize(x11, info.info.x11.display, defaultRoot(info.info.x11.display), &screenW, &screenH)) {
        sdl2.getWindowSize(window, &sdlW, &sdlH);
        if (sdl2.getWindowFlags(window) & WindowFullScreen) {
            if (realW < screenW || realH < screenH) {
                moveResize(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(screenW),
                           unsigned(screenH));
                flush(info.info.x11.display);
                changed = true;
            }
        } else if (realW != sdlW || realH != sdlH) {
            sdl2.setWindowSize(window, realW, realH);
            changed = true;
        }
    }
    dlclose(x11);
    return changed;
}

} // namespace

bool KeepWholeFactor(bool centre)
{
    Sdl2 sdl2 = {};
    Find(RTLD_DEFAULT, "SDL12COMPAT_GetWindow", sdl2.getWindow);
    void* library = sdl2.getWindow ? dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (!library)
        return false;
    bool changed = false;
    Find(library, "SDL_GetRenderer", sdl2.getRenderer);
    Find(library, "SDL_RenderSetIntegerScale", sdl2.setIntegerScale);
    Find(library, "SDL_GetWindowFlags", sdl2.getWindowFlags);
    Find(library, "SDL_GetWindowSize", sdl2.getWindowSize);
    Find(library, "SDL_SetWindowSize", sdl2.setWindowSize);
    Find(library, "SDL_GetWindowWMInfo", sdl2.getWindowInfo);
    Find(library, "SDL_SetWindowPosition", sdl2.setWindowPosition);
    void* window = sdl2.getWindow();
    if (window && sdl2.getRenderer && sdl2.setIntegerScale && sdl2.getWindowFlags &&
        sdl2.getWindowSize && sdl2.setWindowSize) {
        // A window that was full screen comes back where the small window
        // of start-up was, and grows from there, off the screen's edge.
        if (centre && sdl2.setWindowPosition && !(sdl2.getWindowFlags(window) & WindowFullScreen))
            sdl2.setWindowPosition(window, PositionCentred, PositionCentred);
        changed = MatchTheRealSize(sdl2, window);
        if (void* renderer = sdl2.getRenderer(window))
            sdl2.setIntegerScale(renderer, 1);
    }
    dlclose(library);
    return changed;
}

void RaiseClassicFullScreen()
{
    // Classic SDL's own description of its X windows.
    struct ClassicInfo {
        SDL_version version;
        int subsystem;
        struct {
            void* display;
            unsigned long window;
            void (*lock)();
            void (*unlock)();
            unsigned long fullScreenWindow;
            unsigned long managedWindow;
            void* graphicsDisplay;
        } x11;
    } info = {};
    SDL_VERSION(&info.version);
    using GetInfo = int (*)(ClassicInfo*);
    const auto getInfo = reinterpret_cast<GetInfo>(dlsym(RTLD_DEFAULT, "SDL_GetWMInfo"));
    if (!getInfo || getInfo(&info) != 1 || info.subsystem != SubsystemClassicX11 ||
        !info.x11.fullScreenWindow)
        return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11)
        return;
    using Raise = int (*)(void*, unsigned long);
    using Flush = int (*)(void*);
    const auto raise = reinterpret_cast<Raise>(dlsym(x11, "XRaiseWindow"));
    const auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    if (raise && flush) {
        if (info.x11.lock)
            info.x11.lock();
        raise(info.x11.display, info.x11.fullScreenWindow);
        flush(info.x11.display);
        if (info.x11.unlock)
            info.x11.unlock();
    }
    dlclose(x11);
}
