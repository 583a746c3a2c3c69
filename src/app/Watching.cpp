// Watching a run: the main loop's pass that plays the run's frames at the
// viewer's speed, and the viewer's commands applied to the game.
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "platform/Platform.h"

bool CGame::WatchFrames()
{
    // As many of the run's frames as the viewer's speed asks, then one drawn.
    bool going = true;
    for (uint32_t i = 0; i < (m_watchStill ? 0 : m_watchSpeed) && going; ++i)
        going = StepRun(*m_watching);
    // A run that quit shows nothing more; one that ran out shows its last frame.
    if (!m_running)
        return false;
    if (!going)
        m_running = false;
    PhaseWatchedAnimations();
    return true;
}

void CGame::PhaseWatchedAnimations()
{
    // The run's frame k is drawn once k + 1 frames have been played.
    const uint32_t drawn = m_runFrame > 0 ? m_runFrame - 1 : 0;
    m_cursor->m_frame = int32_t(drawn % uint32_t(m_cursor->m_frameCount));
    m_beetle->m_frame = int32_t(drawn % uint32_t(m_beetle->m_frameCount));
}

void CGame::WatchButton(int button, bool down)
{
    const uint32_t bit = 1u << button;
    m_viewerHeld = down ? m_viewerHeld | bit : m_viewerHeld & ~bit;
    if (!down)
        return;
    // The quit combination leaves the viewer, as it leaves a game.
    const uint32_t quit = 1u << ButtonR | 1u << ButtonL | 1u << ButtonStart;
    WatchCommand((m_viewerHeld & quit) == quit ? ViewLeave : ViewerCommandOf(button));
}

void CGame::WatchCommand(ViewerCommand command, uint32_t level)
{
    const CRun& run = *m_watching;
    m_watchSpeed = ViewerSpeedAfter(command, m_watchSpeed);
    switch (command) {
    case ViewPause:
        m_watchStill = !m_watchStill;
        break;
    case ViewLeave:
        m_running = false;
        break;
    case ViewLast:
        // Played on from there, so that the run ends as it would at x1.
        m_watchStill = false;
        SeekRun(run, ViewerJump(run, command, m_runFrame, level));
        break;
    case ViewNextLevel:
    case ViewThisLevel:
    case ViewLevel:
    case ViewFirst: {
        const uint32_t frame = ViewerJump(run, command, m_runFrame, level);
        if (frame != m_runFrame || command != ViewNextLevel)
            SeekRun(run, frame);
        break;
    }
    default:
        break;
    }
}

uint32_t CGame::LevelEndWait() const
{
    return ViewerWait(3000, m_watchSpeed);
}
