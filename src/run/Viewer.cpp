// The viewer's commands: the buttons' table, the page's words, and where
// each speed and jump leads.
#include "run/Viewer.h"
#include "platform/Platform.h"
#include <cstring>

namespace
{

const struct {
    int button;
    ViewerCommand command;
} Buttons[] = {
    {ButtonStart, ViewPause},    {ButtonRight, ViewFaster}, {ButtonLeft, ViewSlower},
    {ButtonDown, ViewNextLevel}, {ButtonUp, ViewThisLevel}, {ButtonA, ViewFirst},
    {ButtonX, ViewLast},
};

const struct {
    const char* word;
    ViewerCommand command;
} Words[] = {
    {"play-pause", ViewPause}, {"x1", ViewSpeed1},   {"x4", ViewSpeed4},
    {"x16", ViewSpeed16},      {"level", ViewLevel}, {"from-the-start", ViewFirst},
    {"to-the-end", ViewLast},  {"leave", ViewLeave},
};

// Within its first second, Up goes to the level before.
const uint32_t BackWithin = 60;

} // namespace

ViewerCommand ViewerCommandOf(int button)
{
    for (const auto& entry : Buttons)
        if (entry.button == button)
            return entry.command;
    return ViewNothing;
}

ViewerCommand ViewerCommandOfWord(const char* word)
{
    for (const auto& entry : Words)
        if (word && strcmp(entry.word, word) == 0)
            return entry.command;
    return ViewNothing;
}

uint32_t ViewerSpeedAfter(ViewerCommand command, uint32_t speed)
{
    switch (command) {
    case ViewFaster:
        return speed < 16 ? speed * 4 : 16;
    case ViewSlower:
        return speed > 1 ? speed / 4 : 1;
    case ViewSpeed1:
        return 1;
    case ViewSpeed4:
        return 4;
    case ViewSpeed16:
        return 16;
    default:
        return speed;
    }
}

std::vector<uint32_t> LevelStarts(const CRun& run)
{
    std::vector<uint32_t> starts = {0};
    for (const uint32_t end : run.m_levelEnds)
        if (end + 1 < run.m_claim.frames)
            starts.push_back(end + 1);
    return starts;
}

uint32_t ViewerJump(const CRun& run, ViewerCommand command, uint32_t frame, uint32_t level)
{
    const std::vector<uint32_t> starts = LevelStarts(run);
    size_t at = 0;
    while (at + 1 < starts.size() && starts[at + 1] <= frame)
        ++at;
    switch (command) {
    case ViewNextLevel:
        return at + 1 < starts.size() ? starts[at + 1] : frame;
    case ViewThisLevel:
        return frame - starts[at] < BackWithin && at > 0 ? starts[at - 1] : starts[at];
    case ViewLevel:
        return level >= 1 && level <= starts.size() ? starts[level - 1] : frame;
    case ViewFirst:
        return 0;
    case ViewLast:
        return run.m_claim.frames > 0 ? run.m_claim.frames - 1 : 0;
    default:
        return frame;
    }
}
