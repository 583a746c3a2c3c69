// Measuring a run's pace from its input as it was recorded.
#include "board/Pace.h"
#include "platform/Platform.h"
#include <algorithm>
#include <deque>

namespace
{

bool Turn(uint8_t button)
{
    return button == ButtonA || button == ButtonB;
}

// The buttons that play: the cursor's steps, the turns and fast-forward. A
// quit's chord, and buttons the game never reads, are no one's pace.
bool Plays(uint8_t button)
{
    return button == ButtonUp || button == ButtonDown || button == ButtonLeft ||
           button == ButtonRight || Turn(button) || button == ButtonX;
}

// True when the frame's playing events hold at most one press, or are the
// presses of one tap.
bool OneHand(const std::vector<RunEvent>& frame)
{
    std::vector<RunEvent> events;
    for (const RunEvent& event : frame)
        if (Plays(event.button))
            events.push_back(event);
    std::vector<uint8_t> presses;
    bool letGo = true;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != RunPress)
            continue;
        presses.push_back(events[i].button);
        // A tap lets each press go with the very next event.
        letGo = letGo && i + 1 < events.size() && events[i + 1].kind == RunRelease &&
                events[i + 1].button == events[i].button;
    }
    if (presses.size() <= 1)
        return true;
    if (!letGo)
        return false;
    // Steps one way across, then one way up or down, then one clockwise turn.
    size_t at = 0;
    const uint8_t across = presses[0];
    if (across == ButtonLeft || across == ButtonRight)
        while (at < presses.size() && presses[at] == across)
            ++at;
    const uint8_t down = at < presses.size() ? presses[at] : 0xff;
    if (down == ButtonUp || down == ButtonDown)
        while (at < presses.size() && presses[at] == down)
            ++at;
    return at + 1 == presses.size() && presses[at] == ButtonB;
}

} // namespace

PaceFigures MeasurePace(const CRun& run)
{
    PaceFigures figures;
    const std::vector<RunEvent>& events = run.m_events;
    std::deque<uint32_t> turns; // the frames of the last second's turns
    for (size_t first = 0; first < events.size();) {
        size_t last = first;
        while (last < events.size() && events[last].frame == events[first].frame)
            ++last;
        if (!OneHand(
                std::vector<RunEvent>(events.begin() + long(first), events.begin() + long(last))))
            ++figures.bursts;
        for (size_t i = first; i < last; ++i)
            if (events[i].kind == RunPress && Turn(events[i].button))
                turns.push_back(events[i].frame);
        while (!turns.empty() && turns.front() + PaceWindow <= events[first].frame)
            turns.pop_front();
        figures.busiestSecond = std::max(figures.busiestSecond, uint32_t(turns.size()));
        first = last;
    }
    return figures;
}

std::string PaceProblem(const CRun& run)
{
    const PaceFigures figures = MeasurePace(run);
    if (figures.bursts > BurstLimit)
        return "in " + CountText(figures.bursts) +
               " frames its input presses more than one button, as no hand does.";
    return "";
}
