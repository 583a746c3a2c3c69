// Runs: recording a game as it is played, putting the game back where a run
// started, and replaying a run without drawing to check what it claims.
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include "run/Link.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

void CGame::EndRecording(uint32_t frames)
{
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

void CGame::StartFrom(const CRun& run)
{
    // The same seed, and as many draws thrown away as were made before the
    // run's field was laid.
    srand(run.m_seed);
    CountRandomDrawsFromZero();
    for (uint64_t i = 0; i < run.m_draws; ++i)
        rand();
    m_seed = run.m_seed;
    m_fieldDraws = run.m_draws;
    m_levelNumber = 1;
    m_score = 0;
    m_bonus = 0;
    m_level->Generate(1);
    m_beetle->Reset(m_level->m_startCol, m_level->m_startRow);
    PrepareLevel();
    m_cursor->Place(run.m_cursorCol, run.m_cursorRow);
    // The animations start over with the run, as its frames do.
    m_cursor->m_frame = 0;
    m_beetle->m_frame = 0;
    for (int button = 0; button < ButtonCount; ++button)
        m_buttons[button] = (run.m_held >> button) & 1;
    m_menu->m_active = false;
    m_paused = false;
    m_fast = false;
    m_running = true;
    m_runFrame = 0;
}

void CGame::ApplyRunEvent(const RunEvent& event)
{
    switch (event.kind) {
    case RunPress:
        m_buttons[event.button] = 1;
        HandleInput();
        break;
    case RunRelease:
        m_buttons[event.button] = 0;
        break;
    case RunHold:
        m_buttons[event.button] = 1;
        break;
    case RunPause:
        if (!m_menu->m_active)
            m_paused = true;
        break;
    }
}

RunResult CGame::ReplayHeadless(const CRun& run, std::vector<uint32_t>& levelEnds)
{
    StartFrom(run);
    m_headless = true;
    levelEnds.clear();
    // Frame by frame as the main loop makes them, noting each level end.
    for (bool going = run.m_claim.frames > 0; going;) {
        const uint32_t level = m_levelNumber, frame = m_runFrame;
        going = StepRun(run);
        if (m_levelNumber != level || m_menu->m_active)
            levelEnds.push_back(frame);
    }
    // Lost, the game took its result as it ended; otherwise the presses that
    // came with the end (a quit) count, then the state it stands in.
    if (!m_menu->m_active) {
        WatchFrame(run);
        EndRecording(m_runFrame);
    }
    m_headless = false;
    return m_ended;
}

void CGame::WatchFrame(const CRun& run)
{
    // The presses that came before this frame, as they came.
    const std::vector<RunEvent>& events = run.m_events;
    auto first =
        std::lower_bound(events.begin(), events.end(), m_runFrame,
                         [](const RunEvent& e, uint32_t frame) { return e.frame < frame; });
    for (; first != events.end() && first->frame == m_runFrame && m_running; ++first)
        ApplyRunEvent(*first);
}

bool CGame::StepRun(const CRun& run)
{
    WatchFrame(run);
    if (!m_running)
        return false;
    if (!m_paused && !m_menu->m_active)
        Update();
    ++m_runFrame;
    return !m_menu->m_active && m_runFrame < run.m_claim.frames;
}

void CGame::SeekRun(const CRun& run, uint32_t frame)
{
    StartFrom(run);
    m_headless = true;
    while (m_runFrame < frame && StepRun(run)) {
    }
    m_headless = false;
    m_running = true;
}

void CGame::PhaseWatchedAnimations()
{
    // The run's frame k is drawn once k + 1 frames have been played.
    const uint32_t drawn = m_runFrame > 0 ? m_runFrame - 1 : 0;
    m_cursor->m_frame = int32_t(drawn % uint32_t(m_cursor->m_frameCount));
    m_beetle->m_frame = int32_t(drawn % uint32_t(m_beetle->m_frameCount));
}

void CGame::WatchCommand(int button)
{
    const CRun& run = *m_watching;
    // Where each level starts: the frame after the one the level before ended in.
    std::vector<uint32_t> starts = {0};
    for (const uint32_t end : run.m_levelEnds)
        if (end + 1 < run.m_claim.frames)
            starts.push_back(end + 1);
    size_t level = 0;
    while (level + 1 < starts.size() && starts[level + 1] <= m_runFrame)
        ++level;
    switch (button) {
    case ButtonStart:
        m_watchStill = !m_watchStill;
        break;
    case ButtonRight:
        m_watchSpeed = m_watchSpeed < 16 ? m_watchSpeed * 4 : 16;
        break;
    case ButtonLeft:
        m_watchSpeed = m_watchSpeed > 1 ? m_watchSpeed / 4 : 1;
        break;
    case ButtonDown:
        if (level + 1 < starts.size())
            SeekRun(run, starts[level + 1]);
        break;
    case ButtonUp:
        // Within its first second, to the level before.
        SeekRun(run,
                m_runFrame - starts[level] < 60 && level > 0 ? starts[level - 1] : starts[level]);
        break;
    case ButtonA:
        SeekRun(run, 0);
        break;
    case ButtonX:
        // The last frame, shown before the run ends.
        SeekRun(run, run.m_claim.frames > 0 ? run.m_claim.frames - 1 : 0);
        break;
    }
}

RunVerdict CGame::VerifyRun(const CRun& run)
{
    std::vector<uint32_t> ends;
    const RunResult reached = ReplayHeadless(run, ends);
    RunVerdict verdict;
    verdict.verified = reached == run.m_claim && ends == run.m_levelEnds;
    verdict.level = reached.levelsWon + 1;
    verdict.score = reached.score;
    char text[160];
    if (verdict.verified) {
        snprintf(text, sizeof text, "Verified: level %u, score %u", verdict.level, verdict.score);
        verdict.sentence = text;
        return verdict;
    }
    // The first level whose end comes at another frame, or none at all. A
    // lost game's last end is its loss: when every end agrees, the result
    // parts in that last level, not in one after it.
    size_t level = 0;
    while (level < ends.size() && level < run.m_levelEnds.size() &&
           ends[level] == run.m_levelEnds[level])
        ++level;
    verdict.partsIn = std::min(uint32_t(level + 1), verdict.level);
    snprintf(text, sizeof text,
             "This run does not replay to the result it claims: it parts from it in level %u",
             verdict.partsIn);
    verdict.sentence = text;
    return verdict;
}
