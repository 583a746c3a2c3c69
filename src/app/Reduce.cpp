// A run reduced to the game it plays: the board hashes this form, so that
// input the game never acts on (held bits, presses of buttons it does not
// read, presses that change nothing, pauses and what is pressed during
// them) makes no new run of an old game.
#include "app/Game.h"
#include "gfx/Cursor.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <algorithm>

namespace
{

// Everything a press can change that the game goes on from: the field, the
// speed and whether play goes on. The cursor counts only where a tile turns.
struct Effect {
    uint32_t field;
    bool fast;
    bool running;
};

} // namespace

void CGame::ReduceEvents(const CRun& run, CRun& out)
{
    out = CRun();
    out.m_seed = run.m_seed;
    out.m_draws = run.m_draws;
    StartFrom(run);
    m_headless = true;
    uint32_t paused = 0; // frames of pause so far: the reduced form has none
    bool turned = false;
    int32_t col = 0, row = 0; // the reduced form's cursor
    auto tap = [&](int button) {
        out.m_events.push_back({m_runFrame - paused, uint8_t(button), uint8_t(RunPress)});
        out.m_events.push_back({m_runFrame - paused, uint8_t(button), uint8_t(RunRelease)});
    };
    auto events = [&] {
        const std::vector<RunEvent>& all = run.m_events;
        auto e =
            std::lower_bound(all.begin(), all.end(), m_runFrame,
                             [](const RunEvent& a, uint32_t frame) { return a.frame < frame; });
        for (; e != all.end() && e->frame == m_runFrame && m_running; ++e) {
            const Effect before = {FieldHash(*m_level), m_fast, m_running};
            const bool counterclockwise =
                e->kind == RunPress && (m_buttons[ButtonA] || e->button == ButtonA);
            ApplyEvent(e->button, RunKind(e->kind));
            // Holds and releases act only through a later press; a pause
            // only stops the frames, which the reduced form leaves out.
            if (e->kind != RunPress)
                continue;
            if (!m_running) {
                const uint32_t frame = m_runFrame - paused;
                for (const int button : {ButtonL, ButtonR, ButtonStart})
                    out.m_events.push_back({frame, uint8_t(button), uint8_t(RunPress)});
                continue;
            }
            if (FieldHash(*m_level) != before.field) {
                if (!turned)
                    col = out.m_cursorCol = m_cursor->m_col,
                    row = out.m_cursorRow = m_cursor->m_row;
                turned = true;
                for (; col < m_cursor->m_col; ++col)
                    tap(ButtonRight);
                for (; col > m_cursor->m_col; --col)
                    tap(ButtonLeft);
                for (; row < m_cursor->m_row; ++row)
                    tap(ButtonDown);
                for (; row > m_cursor->m_row; --row)
                    tap(ButtonUp);
                tap(counterclockwise ? ButtonA : ButtonB);
            }
            if (m_fast && !before.fast)
                tap(ButtonX);
        }
    };
    for (bool going = run.m_claim.frames > 0; going;) {
        events();
        if (!m_running)
            break;
        if (m_paused && !m_menu->m_active)
            ++paused;
        StepFrame();
        going = !m_menu->m_active && m_runFrame < run.m_claim.frames;
    }
    if (!m_menu->m_active && m_running)
        events();
    out.m_claim.frames = run.m_claim.frames - paused;
    m_headless = false;
}

RunVerdict CGame::ReduceRun(const CRun& run)
{
    RunVerdict verdict = VerifyRun(run);
    if (!verdict.verified)
        return verdict;
    CRun out;
    ReduceEvents(run, out);
    // The reduced form played to its end: its own claim, and each level's
    // end with the score then.
    StartFrom(out);
    m_headless = true;
    size_t presses = 0;
    for (bool going = out.m_claim.frames > 0; going;) {
        const uint32_t frame = m_runFrame;
        bool ended = false;
        going = StepRun(out, &ended);
        if (ended) {
            while (presses < out.m_events.size() && out.m_events[presses].frame <= frame)
                ++presses;
            out.m_levelEnds.push_back(frame);
            verdict.ends.push_back({frame, m_score, uint32_t(presses)});
        }
    }
    if (!m_menu->m_active) {
        ApplyRunEvents(out);
        EndRecording();
    }
    m_headless = false;
    out.m_claim = m_ended;
    const RunResult& claim = run.m_claim;
    if (out.m_claim.score != claim.score || out.m_claim.levelsWon != claim.levelsWon ||
        out.m_claim.fieldHash != claim.fieldHash) {
        // Never seen: every press that changes the game is kept.
        verdict.verified = false;
        verdict.sentence = "This run's input could not be reduced to the game it plays";
        return verdict;
    }
    verdict.reduced = out.Encode();
    return verdict;
}
