// Playing a run: putting the game where it started, stepping its frames as
// the main loop steps a live game's, and replaying it unseen to judge what
// it claims.
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include "run/Daily.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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
    m_runEvent = 0;
}

void CGame::StartToday()
{
    // The seed of the UTC date, the same day for every player at the same
    // moment; the cursor where start-up puts it.
    CRun run;
    run.m_seed = DaySeed(DayOfTime(time(nullptr)));
    run.m_draws = 0;
    run.m_cursorCol = CursorStartCol;
    run.m_cursorRow = CursorStartRow;
    StartFrom(run);
    StartRecording();
    m_seedGiven = true;
}

bool CGame::StepFrame()
{
    if (m_paused || m_menu->m_active) {
        ++m_runFrame;
        return false;
    }
    const uint32_t level = m_levelNumber;
    m_inFrame = true;
    Update();
    m_inFrame = false;
    ++m_runFrame;
    return m_levelNumber != level || m_menu->m_active;
}

void CGame::ApplyRunEvents(const CRun& run)
{
    // The presses that came before this frame, as they came. They are found
    // from where the last frame's ended, so that a frame costs the same with
    // a hundred thousand presses as with none; searched for only when the
    // frame went back.
    const std::vector<RunEvent>& events = run.m_events;
    size_t& at = m_runEvent;
    if (at > events.size() || (at > 0 && events[at - 1].frame >= m_runFrame))
        at = size_t(
            std::lower_bound(events.begin(), events.end(), m_runFrame,
                             [](const RunEvent& e, uint32_t frame) { return e.frame < frame; }) -
            events.begin());
    while (at < events.size() && events[at].frame < m_runFrame)
        ++at;
    for (; at < events.size() && events[at].frame == m_runFrame && m_running; ++at)
        ApplyEvent(events[at].button, RunKind(events[at].kind));
}

bool CGame::StepRun(const CRun& run, bool* levelEnded)
{
    ApplyRunEvents(run);
    if (!m_running)
        return false;
    const bool ended = StepFrame();
    if (levelEnded)
        *levelEnded = ended;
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

RunResult CGame::ReplayHeadless(const CRun& run, std::vector<uint32_t>& levelEnds)
{
    StartFrom(run);
    m_headless = true;
    levelEnds.clear();
    for (bool going = run.m_claim.frames > 0; going;) {
        const uint32_t frame = m_runFrame;
        bool ended = false;
        going = StepRun(run, &ended);
        if (ended)
            levelEnds.push_back(frame);
    }
    // Lost, the game took its result as it ended; otherwise the presses that
    // came with the end (a quit) count, then the state it stands in.
    if (!m_menu->m_active) {
        ApplyRunEvents(run);
        EndRecording();
    }
    m_headless = false;
    return m_ended;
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
