// The main loop, the dispatch of button presses and the drawing of a frame.
#include "app/Game.h"
#include "app/PageCalls.h"
#include "app/StateLog.h"
#include "app/StatusLine.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/Grid.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include "gfx/Sprite.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{

const uint32_t FrameStep = 16; // milliseconds

// Set by a hang-up, quit, interrupt or terminate signal; all a handler may
// safely do.
volatile sig_atomic_t quitSignal = 0;

extern "C" void OnQuitSignal(int)
{
    quitSignal = 1;
}

// A signal ends the loop the way SDL_QUIT does, so that the game shuts down
// and the launcher step runs.
bool TakeQuitSignal()
{
    if (!quitSignal)
        return false;
    quitSignal = 0;
    return true;
}

} // namespace

void CGame::CatchQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Interrupt and terminate too, rather than leaving them to SDL: it
    // catches them only from SDL_Init on, and the SDL_QUIT it makes of one
    // that comes during start-up may be the event start-up discards, so the
    // game would never end. SDL leaves a handler already in place alone.
    for (int signal : {SIGHUP, SIGQUIT, SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

void CGame::Run()
{
    // Set when a button's release may have been lost; the array is then read
    // anew from the real buttons once the queue is empty, so that every
    // event that did arrive has been applied first.
    bool resync = false;
    // Set after a level end's pause: the presses queued meanwhile were made
    // without seeing what follows (the menu, or the next level), so they are
    // dropped until the queue has been emptied; releases still count.
    bool dropPresses = false;
    // As the platform was last told: the game is being played.
    bool playing = false;
    while (m_running) {
        if (TakeQuitSignal()) {
            m_running = false;
            break;
        }
        if (playing != (!m_menu->m_active && !m_paused)) {
            playing = !playing;
            PlatformNotePlaying(playing);
        }
        // All queued events are handled before a frame is considered.
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            PlatformTranslateEvent(&event);
            resync |= PlatformEventsMayHaveBeenDropped();
            HandleEvent(event, dropPresses);
            continue;
        }
        if (resync && !m_watching)
            ResyncButtons();
        resync = dropPresses = false;
        // Strictly later, compared by the signed difference so that it holds
        // across the tick count's wrap after 49.7 days; fast-forward drops the
        // pacing. Until then, never more than a frame's step idle, so events
        // are still read at least once a frame.
        m_now = SDL_GetTicks();
        if (int32_t(m_now - m_nextFrame) <= 0 && !m_fast) {
            const uint32_t wait = m_nextFrame + 1 - m_now;
            PlatformIdle(wait < FrameStep ? wait : FrameStep);
            continue;
        }
        if (m_watching && !WatchFrames())
            break;
        // A level ended: the game stood still for its pause without reading
        // events, and buttons may have been pressed or let go meanwhile.
        if (!m_watching && StepFrame())
            resync = dropPresses = true;
        Draw();
        NoteState(*this);
        // From the tick count read before the frame, which may have blocked.
        m_nextFrame = m_now + FrameStep;
    }
    // Quit in the middle of a game.
    if (m_recording)
        EndRecording();
}

void CGame::HandleEvent(const SDL_Event& event, bool dropPresses)
{
    const bool menuShown = m_menu->m_active;
    switch (event.type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        // Numbers beyond the array have no role: ignored. While a run is
        // watched, the buttons steer the viewer and the run alone plays.
        const int button = event.jbutton.button;
        const bool down = event.type == SDL_JOYBUTTONDOWN;
        if (button >= ButtonCount)
            break;
        if (m_watching)
            WatchButton(button, down);
        else if (!down)
            ApplyEvent(button, RunRelease);
        else if (!dropPresses)
            ApplyEvent(button, RunPress);
        break;
    }
    case EventTap:
        if (!dropPresses && !m_watching)
            HandleTap(TapX(event.user.code), TapY(event.user.code));
        break;
    case EventPause:
        // The desktop's window lost the keyboard or was minimised: play
        // pauses as by Start. A run being watched goes on as it was played.
        if (!m_watching)
            ApplyEvent(0, RunPause);
        break;
    case EventViewer:
        // The page's viewer controls, by name.
        if (m_watching)
            ApplyViewerCommand(*this, event.user);
        break;
    case EventToday:
        // The page's "Today's field", offered while the menu shows.
        if (menuShown && !m_watching) {
            StartToday();
            return;
        }
        break;
    case SDL_QUIT:
        // The window's close box or Escape: leave as the quit combination
        // does, so the game shuts down properly; a watched run is left too.
        m_running = false;
        break;
    }
    if (menuShown && !m_menu->m_active)
        StartRecording();
}

void CGame::ResyncButtons()
{
    // A button found held is held without being handled as a press.
    uint8_t now[ButtonCount];
    memcpy(now, m_buttons, sizeof now);
    PlatformReadButtons(m_joystick, now);
    for (int button = 0; button < ButtonCount; ++button)
        if (now[button] != m_buttons[button])
            ApplyEvent(button, now[button] ? RunHold : RunRelease);
}

void CGame::HandleInput()
{
    const uint8_t* b = m_buttons;
    if (m_menu->m_active) {
        m_running = m_menu->HandleInput(b);
        return;
    }
    if (b[ButtonR] && b[ButtonL] && b[ButtonStart]) {
        m_running = false;
    } else if (b[ButtonStart]) {
        m_paused = !m_paused;
        return;
    }
    if (m_paused)
        return;

    // Every press re-reads the whole array, so held buttons act again.
    if (b[ButtonLeft])
        m_cursor->Move(CursorLeft);
    if (b[ButtonRight])
        m_cursor->Move(CursorRight);
    if (b[ButtonUp])
        m_cursor->Move(CursorUp);
    if (b[ButtonDown])
        m_cursor->Move(CursorDown);

    if (b[ButtonA])
        RotateAtCursor(false);
    else if (b[ButtonB])
        RotateAtCursor(true);

    if (b[ButtonX])
        m_fast = true;
}

void CGame::HandleTap(int x, int y)
{
    // A tap stands for the presses that reach what was tapped, each pressed
    // and let go in turn: on a menu entry the highlight steps down to it and
    // Start confirms it; on a cell during play the cursor steps there and the
    // tile turns clockwise. Elsewhere, and during a pause, it does nothing.
    int steps[GridColumns + GridRows + MenuEntryCount + 1];
    int count = 0;
    if (m_menu->m_active) {
        const int entry = MenuEntryAt(y);
        if (entry < 0)
            return;
        for (int n = (entry - m_menu->m_selection + MenuEntryCount) % MenuEntryCount; n > 0; --n)
            steps[count++] = ButtonDown;
        steps[count++] = ButtonStart;
    } else if (!m_paused && x >= 0 && y >= 0 && x < GridColumns * TileSize &&
               y < GridRows * TileSize) {
        // Straight there, never round the grid's edge.
        const int dx = x / TileSize - m_cursor->m_col, dy = y / TileSize - m_cursor->m_row;
        for (int n = 0; n < (dx < 0 ? -dx : dx); ++n)
            steps[count++] = dx < 0 ? ButtonLeft : ButtonRight;
        for (int n = 0; n < (dy < 0 ? -dy : dy); ++n)
            steps[count++] = dy < 0 ? ButtonUp : ButtonDown;
        steps[count++] = ButtonB;
    }
    for (int i = 0; i < count && m_running; ++i) {
        ApplyEvent(steps[i], RunPress);
        ApplyEvent(steps[i], RunRelease);
    }
}

void CGame::RotateAtCursor(bool clockwise)
{
    // The sound plays also when the tile then refuses to turn; not while a
    // run is replayed unseen.
    if (!m_headless)
        Mix_PlayChannelTimed(-1, m_sndRotate, 0, -1);
    m_level->Rotate(m_cursor->m_col, m_cursor->m_row, clockwise);
}

void CGame::Draw()
{
    char buffer[256];
    memset(buffer, 0, sizeof buffer);

    if (m_menu->m_active) {
        m_menu->Draw(m_screen);
        // The board's entry, found while the menu shows, changes the picture.
        const int32_t drawn = m_menu->m_selection + (PlatformHasBoard() ? MenuEntryCount : 0);
        const bool repeat = m_menuDrawn == drawn;
        m_menuDrawn = drawn;
        PlatformPresent(m_screen, repeat);
        return;
    }
    m_menuDrawn = -1;

    SDL_FillRect(m_screen, nullptr, SDL_MapRGB(m_screen->format, 255, 255, 192));
    m_level->Draw(m_screen);
    m_gauge->Draw(m_screen);
    m_beetle->Draw(m_screen);
    m_cursor->Draw(m_screen);

    snprintf(buffer, sizeof buffer, StatusFormat, m_scoreNeeded, m_score, m_bonus, m_levelNumber);
    int x = StatusX;
    if (SDL_Surface* text = RenderStatusLine(m_font, m_narrowFont, buffer, &x)) {
        SDL_Rect destination = {Sint16(x), StatusY, 0, 0};
        SDL_UpperBlit(text, nullptr, m_screen, &destination);
        SDL_FreeSurface(text);
    }

    if (m_paused)
        m_pause->Draw(m_screen);
    PlatformPresent(m_screen, false);
}
