// Recording a game as it is played, and the one path every press, release,
// hold and pause takes, live or from a run: entered in the run being
// recorded, then applied.
#include "app/Game.h"
#include "gfx/Cursor.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include "run/Link.h"
#include <cstdio>

void CGame::StartRecording()
{
    if (m_watching || m_headless)
        return;
    if (!m_run)
        m_run = new CRun;
    *m_run = CRun();
    m_run->m_seed = m_seed;
    m_run->m_draws = m_fieldDraws;
    m_run->m_cursorCol = m_cursor->m_col;
    m_run->m_cursorRow = m_cursor->m_row;
    for (int button = 0; button < ButtonCount; ++button)
        if (m_buttons[button])
            m_run->m_held |= 1u << button;
    m_runFrame = 0;
    m_recording = true;
}

void CGame::ApplyEvent(int button, RunKind kind)
{
    RecordEvent(button, kind);
    switch (kind) {
    case RunPress:
        m_buttons[button] = 1;
        HandleInput();
        break;
    case RunRelease:
        m_buttons[button] = 0;
        break;
    case RunHold:
        m_buttons[button] = 1;
        break;
    case RunPause:
        // The menu and a pause already on stay as they are.
        if (!m_menu->m_active)
            m_paused = true;
        break;
    }
}

void CGame::RecordEvent(int button, RunKind kind)
{
    // A run has room for what a game can hold; a game longer than that is
    // no longer recorded.
    if (!m_recording)
        return;
    if (m_run->m_events.size() >= RunEventLimit || m_runFrame > RunFrameLimit) {
        m_recording = false;
        delete m_run;
        m_run = nullptr;
        return;
    }
    m_run->m_events.push_back({m_runFrame, uint8_t(button), uint8_t(kind)});
}

void CGame::RecordLevelEnd()
{
    if (m_recording)
        m_run->m_levelEnds.push_back(m_runFrame);
}

void CGame::EndRecording()
{
    // The frame being played when the game is lost counts as played.
    const uint32_t frames = m_runFrame + (m_inFrame ? 1 : 0);
    m_ended = {frames, m_levelNumber - 1, m_score, FieldHash(*m_level)};
    if (!m_recording)
        return;
    m_recording = false;
    if (frames > RunFrameLimit) {
        delete m_run;
        m_run = nullptr;
        return;
    }
    m_run->m_claim = m_ended;
    const std::string text = m_run->Encode();
    PlatformRunEnded(RunFragment(*m_run).c_str(), m_ended.levelsWon + 1, m_ended.score);
    if (!m_recordPath)
        return;
    // Written when asked for only; a run that cannot be written is told.
    FILE* file = fopen(m_recordPath, "w");
    if (!file || fprintf(file, "%s\n", text.c_str()) < 0 || fclose(file) != 0)
        fprintf(stderr, "Crawlway: cannot write the run to %s\n", m_recordPath);
}
