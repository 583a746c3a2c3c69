// The desktop's stand-ins for the handheld: keys and game pads become its
// button numbers, the display switches between full screen and a window and
// shows only the frames that changed, the window bears the game's name, and
// the main loop's idle passes sleep.
#include "platform/Platform.h"
#include "GameHarness.h"
#include "Patience.h"
#include "Sdl2.h"
#include "Seams.h"
#include "platform/Controls.h"
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

SDL_Event KeyEvent(Uint32 type, SDLKey sym, SDLMod mod = KMOD_NONE)
{
    SDL_Event event;
    memset(&event, 0, sizeof event);
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event PadButton(Uint32 type, Uint8 button)
{
    SDL_Event event;
    memset(&event, 0, sizeof event);
    event.jbutton.type = type;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event PadHat(Uint8 value)
{
    SDL_Event event;
    memset(&event, 0, sizeof event);
    event.jhat.type = SDL_JOYHATMOTION;
    event.jhat.value = value;
    return event;
}

SDL_Event PadAxis(Uint8 axis, Sint16 value)
{
    SDL_Event event;
    memset(&event, 0, sizeof event);
    event.jaxis.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    return event;
}

// "+n" for a press of handheld button n on joystick 0, "-n" for its release,
// nothing for SDL_NOEVENT, and the type number for anything else.
std::string Describe(const SDL_Event& event)
{
    if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP) {
        const bool down = event.type == SDL_JOYBUTTONDOWN;
        std::string text = (down ? "+" : "-") + std::to_string(event.jbutton.button);
        if (event.jbutton.which != 0 || event.jbutton.state != (down ? SDL_PRESSED : SDL_RELEASED))
            text += " (joystick " + std::to_string(event.jbutton.which) + ", state " +
                    std::to_string(event.jbutton.state) + ")";
        return text;
    }
    return "type " + std::to_string(event.type);
}

// Translates one event and then everything it left in SDL's queue, the way
// the main loop takes them, and describes what the game would see.
std::vector<std::string> Feed(SDL_Event event)
{
    std::vector<std::string> seen;
    PlatformTranslateEvent(&event);
    if (event.type != SDL_NOEVENT)
        seen.push_back(Describe(event));
    while (SDL_PollEvent(&event)) {
        PlatformTranslateEvent(&event);
        if (event.type != SDL_NOEVENT)
            seen.push_back(Describe(event));
    }
    return seen;
}

using Seen = std::vector<std::string>;

// The controls' table itself is held against the README by ControlsTest.
TEST(PlatformKeys, EachKeyOfTheControlsPressesItsButtonAndNoOtherKeyDoes)
{
    for (int i = 0; i < ControlCount; ++i) {
        for (const KeyName& k : Controls[i].keys) {
            if (k.key == SDLK_UNKNOWN)
                continue;
            SCOPED_TRACE(SDL_GetKeyName(k.key));
            const std::string n = std::to_string(Controls[i].button);
            EXPECT_EQ(Feed(KeyEvent(SDL_KEYDOWN, k.key)), Seen{"+" + n});
            EXPECT_EQ(Feed(KeyEvent(SDL_KEYUP, k.key)), Seen{"-" + n});
        }
    }
    for (SDLKey key : {SDLK_F11, SDLK_SPACE, SDLK_a, SDLK_KP8, SDLK_LALT, SDLK_LSHIFT, SDLK_TAB,
                       SDLK_1, SDLK_UNKNOWN}) {
        SCOPED_TRACE(SDL_GetKeyName(key));
        EXPECT_EQ(ButtonForKey(key), -1);
        SDL_Event event = KeyEvent(SDL_KEYUP, key);
        PlatformTranslateEvent(&event);
        EXPECT_EQ(event.type, SDL_KEYUP) << "a key without a role stays a key";
    }
}

TEST(PlatformKeys, KeyEventsBecomeButtonEventsOfJoystickZero)
{
    // SDL's video is not up: the full-screen toggles find no display and
    // only the rewriting of the event is seen.
    const struct {
        Uint32 type;
        SDLKey key;
        SDLMod mod;
        Uint32 expectedType;
        int button; // for button events
    } cases[] = {
        {SDL_KEYDOWN, SDLK_UP, KMOD_NONE, SDL_JOYBUTTONDOWN, 0},
        {SDL_KEYUP, SDLK_UP, KMOD_NONE, SDL_JOYBUTTONUP, 0},
        {SDL_KEYDOWN, SDLK_RIGHT, KMOD_NONE, SDL_JOYBUTTONDOWN, 6},
        {SDL_KEYDOWN, SDLK_z, KMOD_NONE, SDL_JOYBUTTONDOWN, 12},
        {SDL_KEYUP, SDLK_v, KMOD_NONE, SDL_JOYBUTTONUP, 15},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LSHIFT, SDL_JOYBUTTONDOWN, 8},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LCTRL, SDL_JOYBUTTONDOWN, 8},
        {SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NONE, SDL_QUIT, 0},
        {SDL_KEYUP, SDLK_ESCAPE, KMOD_NONE, SDL_NOEVENT, 0},
        {SDL_KEYDOWN, SDLK_F11, KMOD_NONE, SDL_NOEVENT, 0},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, SDL_NOEVENT, 0},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT, SDL_NOEVENT, 0},
        // Letting go of Return always lets go of Start, so it cannot stick.
        {SDL_KEYUP, SDLK_RETURN, KMOD_LALT, SDL_JOYBUTTONUP, 8},
        {SDL_KEYDOWN, SDLK_a, KMOD_NONE, SDL_KEYDOWN, 0},
        {SDL_KEYUP, SDLK_F11, KMOD_NONE, SDL_KEYUP, 0},
    };
    for (const auto& c : cases) {
        SDL_Event event = KeyEvent(c.type, c.key, c.mod);
        PlatformTranslateEvent(&event);
        SCOPED_TRACE(std::string(c.type == SDL_KEYDOWN ? "down " : "up ") + SDL_GetKeyName(c.key) +
                     " mod " + std::to_string(c.mod));
        ASSERT_EQ(event.type, c.expectedType);
        if (c.expectedType == SDL_JOYBUTTONDOWN || c.expectedType == SDL_JOYBUTTONUP) {
            EXPECT_EQ(event.jbutton.which, 0);
            EXPECT_EQ(event.jbutton.button, c.button);
            EXPECT_EQ(event.jbutton.state,
                      c.expectedType == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED);
        }
        if (c.expectedType == SDL_KEYDOWN || c.expectedType == SDL_KEYUP) {
            EXPECT_EQ(event.key.keysym.sym, c.key);
        }
    }
}

TEST(PlatformPrepare, SetsScalingWindowAndPadOrderUnlessThePlayerDid)
{
    const char* names[] = {"SDL12COMPAT_SCALE_METHOD", "SDL12COMPAT_WINDOW_SCALING",
                           "SDL12COMPAT_USE_GAME_CONTROLLERS"};
    const char* ours[] = {"nearest", "3", "1"};
    const char* players[] = {"linear", "2", "0"};
    for (const char* name : names)
        unsetenv(name);
    PlatformPrepare();
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(getenv(names[i]), ours[i]) << names[i];
    for (int i = 0; i < 3; ++i)
        setenv(names[i], players[i], 1);
    PlatformPrepare();
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(getenv(names[i]), players[i]) << names[i];
    for (const char* name : names)
        unsetenv(name);
}

// SDL left to itself without a display falls back to drivers nobody can play
// on: memory (sdl12-compat's offscreen, dummy) or text art in the terminal
// (classic SDL's caca and aalib). Any driver the player names is taken.
TEST(PlatformDisplay, RefusesTheFallbackDriversThePlayerDidNotChoose)
{
    const struct {
        const char* chosen; // SDL_VIDEODRIVER, null when unset
        const char* driver; // what SDL_VideoDriverName reports
        bool accepted;
    } cases[] = {
        {nullptr, "x11", true},     {nullptr, "wayland", true},       {nullptr, "KMSDRM", true},
        {nullptr, "fbcon", true},   {nullptr, "directfb", true},      {nullptr, "offscreen", false},
        {nullptr, "dummy", false},  {nullptr, "caca", false},         {nullptr, "aalib", false},
        {"", "caca", false},        {"", "offscreen", false},         {"caca", "caca", true},
        {"aalib", "aalib", true},   {"dummy", "dummy", true},         {"fbcon", "fbcon", true},
        {"kmsdrm", "KMSDRM", true}, {"offscreen", "offscreen", true},
    };
    const char* before = getenv("SDL_VIDEODRIVER");
    const std::string saved = before ? before : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen ? c.chosen : "(unset)") + " -> " + c.driver);
        if (c.chosen)
            setenv("SDL_VIDEODRIVER", c.chosen, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(PlatformVideoDriverAccepted(c.driver), c.accepted);
    }
    if (before)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

TEST(PlatformDisplay, FullScreenTogglesKeepTheGamesSurface)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface* screen =
        SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_TRUE(screen->flags & SDL_FULLSCREEN);
    const SDL_PixelFormat format = *screen->format;

    const SDL_Event toggles[] = {
        KeyEvent(SDL_KEYDOWN, SDLK_F11), KeyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT),
        KeyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT), KeyEvent(SDL_KEYDOWN, SDLK_F11, KMOD_LALT)};
    bool fullScreen = true;
    for (const SDL_Event& toggle : toggles) {
        SDL_Event event = toggle;
        PlatformTranslateEvent(&event);
        fullScreen = !fullScreen;
        SCOPED_TRACE(SDL_GetKeyName(toggle.key.keysym.sym));
        EXPECT_EQ(event.type, SDL_NOEVENT);
        // The game keeps this pointer and the pictures converted to its format.
        ASSERT_EQ(SDL_GetVideoSurface(), screen);
        EXPECT_EQ(bool(screen->flags & SDL_FULLSCREEN), fullScreen);
        EXPECT_EQ(screen->w, 320);
        EXPECT_EQ(screen->h, 240);
        EXPECT_EQ(screen->format->BitsPerPixel, format.BitsPerPixel);
        EXPECT_EQ(screen->format->Rmask, format.Rmask);
        EXPECT_EQ(screen->format->Gmask, format.Gmask);
        EXPECT_EQ(screen->format->Bmask, format.Bmask);
        EXPECT_NE(screen->pixels, nullptr);
    }
    SDL_Quit();
}

// A frame is shown only when its picture differs from the last one shown, and
// again, whatever it holds, once the window was exposed, resized or switched to
// or from full screen.
TEST(PlatformDisplay, ShowsAFrameOnlyWhenItChangedOrWasLost)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    PlatformPrepareWindow();
    SDL_Surface* screen =
        SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN);
    ASSERT_NE(screen, nullptr) << SDL_GetError();

    auto paint = [screen](Uint8 r, Uint8 g, Uint8 b, SDL_Rect area) {
        SDL_FillRect(screen, area.w ? &area : nullptr, SDL_MapRGB(screen->format, r, g, b));
    };
    auto translate = [](SDL_Event event) {
        PlatformTranslateEvent(&event);
        EXPECT_EQ(event.type, SDL_NOEVENT) << "the main loop has nothing to do with it";
    };
    SDL_Event expose, resize;
    memset(&expose, 0, sizeof expose);
    expose.type = SDL_VIDEOEXPOSE;
    memset(&resize, 0, sizeof resize);
    resize.resize.type = SDL_VIDEORESIZE;
    resize.resize.w = 1280;
    resize.resize.h = 720;
    const SDL_Rect all = {0, 0, 0, 0}, last = {319, 239, 1, 1}, first = {0, 0, 1, 1};
    // `repeat`: the game says it drew the very picture of the frame before.
    const struct {
        const char* name;
        std::function<void()> change;
        bool repeat;
        bool shown;
    } steps[] = {
        {"the window's first frame", [&] { paint(255, 255, 192, all); }, false, true},
        {"the same frame", [] {}, false, false},
        {"the same picture drawn anew", [&] { paint(255, 255, 192, all); }, false, false},
        {"a repeat", [] {}, true, false},
        {"its last pixel changed", [&] { paint(0, 0, 0, last); }, false, true},
        {"its first pixel changed", [&] { paint(0, 0, 0, first); }, false, true},
        {"unchanged", [] {}, false, false},
        {"back to the first picture", [&] { paint(255, 255, 192, all); }, false, true},
        {"exposed", [&] { translate(expose); }, false, true},
        {"unchanged after the expose", [] {}, false, false},
        {"a repeat after an expose", [&] { translate(expose); }, true, true},
        {"resized", [&] { translate(resize); }, false, true},
        {"to a window", [&] { translate(KeyEvent(SDL_KEYDOWN, SDLK_F11)); }, false, true},
        {"back to full screen", [&] { translate(KeyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT)); },
         false, true},
        {"a repeat after a switch", [&] { translate(KeyEvent(SDL_KEYDOWN, SDLK_F11)); }, true,
         true},
        {"unchanged at the end", [] {}, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const long before = seams::flips;
        PlatformPresent(screen, step.repeat);
        EXPECT_EQ(seams::flips - before, step.shown ? 1 : 0);
    }
    SDL_Quit();
}

// The window's caption names the game, for the taskbar and the window switcher.
TEST_F(GameHarness, WindowIsCaptionedWithTheGamesName)
{
    char* title = nullptr;
    char* iconTitle = nullptr;
    SDL_WM_GetCaption(&title, &iconTitle);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Crawlway");
    ASSERT_NE(iconTitle, nullptr);
    EXPECT_STREQ(iconTitle, "Crawlway");
}

// The window losing the keyboard or being minimised becomes a pause request; the
// pointer leaving, and any gain, stay what they were, which the main loop ignores.
TEST(PlatformFocus, LookingAwayAsksForAPause)
{
    const struct {
        const char* name;
        Uint8 gain, state;
        bool pause;
    } cases[] = {
        {"keyboard focus lost", 0, SDL_APPINPUTFOCUS, true},
        {"minimised", 0, SDL_APPACTIVE, true},
        {"all at once", 0, SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS | SDL_APPACTIVE, true},
        {"pointer left", 0, SDL_APPMOUSEFOCUS, false},
        {"keyboard focus back", 1, SDL_APPINPUTFOCUS, false},
        {"restored", 1, SDL_APPACTIVE | SDL_APPINPUTFOCUS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Event event;
        memset(&event, 0, sizeof event);
        event.active.type = SDL_ACTIVEEVENT;
        event.active.gain = c.gain;
        event.active.state = c.state;
        PlatformTranslateEvent(&event);
        EXPECT_EQ(event.type, c.pause ? EventPause : Uint8(SDL_ACTIVEEVENT));
    }
}

// An idle pass gives the processor away: the thread sleeps, switching away of its
// own accord each time, for at least the ticks it is given.
TEST(PlatformIdle, SleepsTheTicksGiven)
{
    rusage before, after;
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
    const auto start = std::chrono::steady_clock::now();
    for (Uint32 ticks : {1, 3, 7, 9})
        __real__Z12PlatformIdlej(ticks);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    EXPECT_GE(after.ru_nvcsw - before.ru_nvcsw, 4);
    EXPECT_GE(elapsed, std::chrono::milliseconds(20));
}

TEST(PlatformNoPad, JoystickEventsPassUnchanged)
{
    // The game's tests push the handheld's numbers as joystick events; on a
    // desktop without a pad they must arrive as they were sent.
    PlatformPrepare();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    if (SDL_NumJoysticks() > 0)
        GTEST_SKIP() << "this machine has a joystick";
    SDL_Event events[] = {PadButton(SDL_JOYBUTTONDOWN, 12),
                          PadButton(SDL_JOYBUTTONUP, 12),
                          PadButton(SDL_JOYBUTTONDOWN, 6),
                          PadButton(SDL_JOYBUTTONDOWN, 19),
                          PadHat(SDL_HAT_UP),
                          PadAxis(0, 30000)};
    events[3].jbutton.which = 3;
    SDL_Event mouse, quit, active;
    memset(&mouse, 0, sizeof mouse);
    mouse.motion.type = SDL_MOUSEMOTION;
    mouse.motion.x = 17;
    memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    memset(&active, 0, sizeof active);
    active.active.type = SDL_ACTIVEEVENT;
    active.active.gain = 1;

    std::vector<SDL_Event> all(std::begin(events), std::end(events));
    all.insert(all.end(), {mouse, quit, active});
    for (const SDL_Event& original : all) {
        SDL_Event event = original;
        PlatformTranslateEvent(&event);
        EXPECT_EQ(memcmp(&event, &original, sizeof event), 0)
            << "event of type " << int(original.type) << " was changed";
    }
    SDL_Quit();
}

// A pad whose device reports its buttons in an order of its own, opened as
// joystick 0 the way the game opens it, after PlatformPrepare.
class PlatformPad : public testing::Test
{
  protected:
    // Raw device buttons, hat and axes, and the pad buttons they stand for.
    static constexpr const char* Layout =
        "Test Pad,a:b5,b:b4,x:b3,y:b2,back:b1,start:b0,leftshoulder:b7,rightshoulder:b6,"
        "guide:b8,leftstick:b10,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,"
        "lefty:a1,";

    void SetUp() override
    {
        unsetenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
        PlatformPrepare();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        const std::string missing = m_sdl2.Load();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(m_sdl2.InitSubSystem(Sdl2::InitJoystick | Sdl2::InitGameController), 0);
        m_device = m_sdl2.JoystickAttachVirtual(0, 2, 12, 1);
        ASSERT_GE(m_device, 0) << m_sdl2.GetError();
        char guid[33];
        m_sdl2.JoystickGetGUIDString(m_sdl2.JoystickGetDeviceGUID(m_device), guid, sizeof guid);
        // Without its name checksum the mapping fits the device whatever its name.
        memset(guid + 4, '0', 4);
        ASSERT_EQ(m_sdl2.GameControllerAddMapping((std::string(guid) + "," + Layout).c_str()), 1)
            << m_sdl2.GetError();
        ASSERT_TRUE(m_sdl2.IsGameController(m_device));
        m_device2 = m_sdl2.JoystickOpen(m_device);
        ASSERT_NE(m_device2, nullptr);

        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_EQ(SDL_NumJoysticks(), 1);
        m_joystick = SDL_JoystickOpen(0);
        ASSERT_NE(m_joystick, nullptr) << SDL_GetError();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    void TearDown() override
    {
        // Leave every direction released for the next test in this process.
        if (m_joystick) {
            Feed(PadHat(SDL_HAT_CENTERED));
            Feed(PadAxis(0, 0));
            Feed(PadAxis(1, 0));
            for (Uint8 dpad = 11; dpad <= 14; ++dpad)
                Feed(PadButton(SDL_JOYBUTTONUP, dpad));
            SDL_JoystickClose(m_joystick);
        }
        if (m_device2)
            m_sdl2.JoystickClose(m_device2);
        if (m_device >= 0) {
            m_sdl2.JoystickDetachVirtual(m_device);
            m_sdl2.QuitSubSystem(Sdl2::InitJoystick | Sdl2::InitGameController);
        }
        SDL_Quit();
    }

    // Waits for the device's change to come through SDL, as the game sees it.
    Seen Await()
    {
        Seen seen;
        const auto end = std::chrono::steady_clock::now() + Patience(std::chrono::seconds(3));
        while (seen.empty() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                PlatformTranslateEvent(&event);
                if (event.type != SDL_NOEVENT)
                    seen.push_back(Describe(event));
            }
        }
        return seen;
    }

    Sdl2 m_sdl2 = {};
    int m_device = -1;
    void* m_device2 = nullptr;
    SDL_Joystick* m_joystick = nullptr;
};

TEST_F(PlatformPad, PadButtonsBecomeHandheldButtons)
{
    const struct {
        Uint8 pad;
        int button; // -1: no role, the event is dropped
    } cases[] = {
        {0, 12}, {1, 13}, {2, 14},  {3, 15},  {4, 9},   {5, -1},  {6, 8},   {7, -1},
        {8, -1}, {9, 10}, {10, 11}, {15, -1}, {16, -1}, {19, -1}, {20, -1}, {21, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pad button " + std::to_string(c.pad));
        const std::string n = std::to_string(c.button);
        EXPECT_EQ(Feed(PadButton(SDL_JOYBUTTONDOWN, c.pad)), c.button < 0 ? Seen{} : Seen{"+" + n});
        EXPECT_EQ(Feed(PadButton(SDL_JOYBUTTONUP, c.pad)), c.button < 0 ? Seen{} : Seen{"-" + n});
    }
}

TEST_F(PlatformPad, DirectionsPressAndReleaseAsTheyChange)
{
    const Sint16 full = 32767, half = 16385, inner = 12289, rest = 12287;
    const struct {
        const char* what;
        SDL_Event event;
        Seen seen;
    } steps[] = {
        // The hat, including diagonals and jumps across.
        {"hat up", PadHat(SDL_HAT_UP), {"+0"}},
        {"hat up-right", PadHat(SDL_HAT_RIGHTUP), {"+6"}},
        {"hat right", PadHat(SDL_HAT_RIGHT), {"-0"}},
        {"hat left", PadHat(SDL_HAT_LEFT), {"-6", "+2"}},
        {"hat down-right", PadHat(SDL_HAT_RIGHTDOWN), {"-2", "+4", "+6"}},
        {"hat up-left", PadHat(SDL_HAT_LEFTUP), {"-4", "-6", "+0", "+2"}},
        {"hat centred", PadHat(SDL_HAT_CENTERED), {"-0", "-2"}},
        {"hat 1 is not the d-pad",
         [] {
             SDL_Event e = PadHat(SDL_HAT_UP);
             e.jhat.hat = 1;
             return e;
         }(),
         {}},
        // The left stick: a dead zone, and further out to press than to let go.
        {"stick a little right", PadAxis(0, rest), {}},
        {"stick half right", PadAxis(0, half), {"+6"}},
        {"stick back inside the press zone", PadAxis(0, inner), {}},
        {"stick nearly centred", PadAxis(0, rest), {"-6"}},
        {"stick far left", PadAxis(0, -full - 1), {"+2"}},
        {"stick straight across", PadAxis(0, full), {"-2", "+6"}},
        {"stick also down", PadAxis(1, half), {"+4"}},
        {"stick x centred", PadAxis(0, 0), {"-6"}},
        {"stick up", PadAxis(1, -half), {"-4", "+0"}},
        {"right stick does nothing", PadAxis(2, full), {}},
        {"trigger does nothing", PadAxis(5, full), {}},
        {"stick y centred", PadAxis(1, 0), {"-0"}},
        // The d-pad buttons.
        {"d-pad up", PadButton(SDL_JOYBUTTONDOWN, 11), {"+0"}},
        {"d-pad down too", PadButton(SDL_JOYBUTTONDOWN, 12), {"+4"}},
        {"d-pad up let go", PadButton(SDL_JOYBUTTONUP, 11), {"-0"}},
        {"d-pad down let go", PadButton(SDL_JOYBUTTONUP, 12), {"-4"}},
        {"d-pad left", PadButton(SDL_JOYBUTTONDOWN, 13), {"+2"}},
        {"d-pad left let go", PadButton(SDL_JOYBUTTONUP, 13), {"-2"}},
        // A direction held by two sources is held until both let go.
        {"d-pad right", PadButton(SDL_JOYBUTTONDOWN, 14), {"+6"}},
        {"hat right as well", PadHat(SDL_HAT_RIGHT), {}},
        {"stick right as well", PadAxis(0, full), {}},
        {"d-pad right let go", PadButton(SDL_JOYBUTTONUP, 14), {}},
        {"hat centred", PadHat(SDL_HAT_CENTERED), {}},
        {"stick centred", PadAxis(0, 0), {"-6"}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Feed(step.event), step.seen) << step.what;
}

TEST_F(PlatformPad, KeysAreNotTakenForPadButtons)
{
    // Z is handheld 12, which as a pad button would be the d-pad's down;
    // Return is 8, a stick click without a role.
    EXPECT_EQ(Feed(KeyEvent(SDL_KEYDOWN, SDLK_z)), Seen{"+12"});
    EXPECT_EQ(Feed(KeyEvent(SDL_KEYUP, SDLK_z)), Seen{"-12"});
    EXPECT_EQ(Feed(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)), Seen{"+8"});
    EXPECT_EQ(Feed(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT)), Seen{"+6"});
    EXPECT_EQ(Feed(KeyEvent(SDL_KEYUP, SDLK_RIGHT)), Seen{"-6"});
}

TEST_F(PlatformPad, ARealPadReachesTheGameInHandheldNumbers)
{
    // Through the SDL layer: the device's own button order must not matter.
    const struct {
        int raw;
        int button;
    } buttons[] = {{5, 12}, {4, 13}, {3, 14}, {2, 15}, {1, 9}, {0, 8}, {7, 10}, {6, 11}};
    for (const auto& c : buttons) {
        SCOPED_TRACE("device button " + std::to_string(c.raw));
        m_sdl2.JoystickSetVirtualButton(m_device2, c.raw, 1);
        EXPECT_EQ(Await(), Seen{"+" + std::to_string(c.button)});
        m_sdl2.JoystickSetVirtualButton(m_device2, c.raw, 0);
        EXPECT_EQ(Await(), Seen{"-" + std::to_string(c.button)});
    }

    const struct {
        Uint8 hat;
        int button;
    } hats[] = {{SDL_HAT_UP, 0}, {SDL_HAT_RIGHT, 6}, {SDL_HAT_DOWN, 4}, {SDL_HAT_LEFT, 2}};
    for (const auto& c : hats) {
        SCOPED_TRACE("device hat " + std::to_string(c.hat));
        m_sdl2.JoystickSetVirtualHat(m_device2, 0, c.hat);
        EXPECT_EQ(Await(), Seen{"+" + std::to_string(c.button)});
        m_sdl2.JoystickSetVirtualHat(m_device2, 0, SDL_HAT_CENTERED);
        EXPECT_EQ(Await(), Seen{"-" + std::to_string(c.button)});
    }

    const struct {
        int axis;
        Sint16 value;
        int button;
    } sticks[] = {{0, 30000, 6}, {0, -30000, 2}, {1, 30000, 4}, {1, -30000, 0}};
    for (const auto& c : sticks) {
        SCOPED_TRACE("device axis " + std::to_string(c.axis) + " at " + std::to_string(c.value));
        m_sdl2.JoystickSetVirtualAxis(m_device2, c.axis, c.value);
        EXPECT_EQ(Await(), Seen{"+" + std::to_string(c.button)});
        m_sdl2.JoystickSetVirtualAxis(m_device2, c.axis, 0);
        EXPECT_EQ(Await(), Seen{"-" + std::to_string(c.button)});
    }
}

} // namespace

namespace
{

std::vector<int> HeldButtons(SDL_Joystick* joystick)
{
    Uint8 buttons[ButtonCount];
    memset(buttons, 7, sizeof buttons);
    PlatformReadButtons(joystick, buttons);
    std::vector<int> held;
    for (int i = 0; i < ButtonCount; ++i)
        if (buttons[i])
            held.push_back(i);
    return held;
}

} // namespace

TEST_F(PlatformPad, ReadingTheHeldButtonsCatchesUpWithLostEvents)
{
    // Device button 5 is pad A (12); the hat and the stick are directions.
    m_sdl2.JoystickSetVirtualButton(m_device2, 5, 1);
    EXPECT_EQ(Await(), Seen{"+12"});
    m_sdl2.JoystickSetVirtualHat(m_device2, 0, SDL_HAT_UP);
    EXPECT_EQ(Await(), Seen{"+0"});
    m_sdl2.JoystickSetVirtualAxis(m_device2, 0, 30000);
    EXPECT_EQ(Await(), Seen{"+6"});
    EXPECT_EQ(HeldButtons(m_joystick), (std::vector<int>{0, 6, 12}));

    // Everything let go, and the events lost on the way: taken from the
    // queue unread until SDL has them all and the held buttons read released.
    m_sdl2.JoystickSetVirtualButton(m_device2, 5, 0);
    m_sdl2.JoystickSetVirtualHat(m_device2, 0, SDL_HAT_CENTERED);
    m_sdl2.JoystickSetVirtualAxis(m_device2, 0, 0);
    std::vector<int> held;
    const auto end = std::chrono::steady_clock::now() + Patience(std::chrono::seconds(3));
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SDL_Event lost;
        while (SDL_PollEvent(&lost)) {
        }
        held = HeldButtons(m_joystick);
    } while (!held.empty() && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(held, std::vector<int>{});

    // The held directions were brought in line too: the hat pressed again
    // is a new press, not a direction already held.
    m_sdl2.JoystickSetVirtualHat(m_device2, 0, SDL_HAT_UP);
    EXPECT_EQ(Await(), Seen{"+0"});
    m_sdl2.JoystickSetVirtualHat(m_device2, 0, SDL_HAT_CENTERED);
    EXPECT_EQ(Await(), Seen{"-0"});
}
