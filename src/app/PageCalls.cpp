// What the browser's page asks of the game beyond its buttons: whether a
// link holds a run, before the game starts, and the viewer's commands by
// name while one is watched. The page knows no button of the viewer, no
// speed and no link's marker: it names what it wants, and the game answers.
#include "app/PageCalls.h"
#include "app/Game.h"
#include "platform/Platform.h"
#include "run/Link.h"
#include <cstdint>
#include <cstring>

namespace
{

// The viewer's commands, by the names the page's controls give them; `level`
// takes the level to go to.
struct ViewerCommand {
    const char* name;
    void (*apply)(CGame& game, int argument);
};

const ViewerCommand ViewerCommands[] = {
    {"play-pause", [](CGame& game, int) { game.WatchCommand(ButtonStart); }},
    {"x1", [](CGame& game, int) { game.m_watchSpeed = 1; }},
    {"x4", [](CGame& game, int) { game.m_watchSpeed = 4; }},
    {"x16", [](CGame& game, int) { game.m_watchSpeed = 16; }},
    {"from-the-start", [](CGame& game, int) { game.WatchCommand(ButtonA); }},
    {"to-the-end", [](CGame& game, int) { game.WatchCommand(ButtonX); }},
    {"level",
     [](CGame& game, int level) {
         // From the start, then level by level.
         game.WatchCommand(ButtonA);
         for (int n = 1; n < level && n < 1000; ++n)
             game.WatchCommand(ButtonDown);
     }},
    {"leave", [](CGame& game, int) { game.m_running = false; }},
};
const int ViewerCommandCount = int(sizeof ViewerCommands / sizeof ViewerCommands[0]);

} // namespace

void ApplyViewerCommand(CGame& game, const SDL_UserEvent& event)
{
    if (event.code >= 0 && event.code < ViewerCommandCount)
        ViewerCommands[event.code].apply(game, int(intptr_t(event.data1)));
}

extern "C" {

// The viewer's command `name` (with `argument`, the level to go to), taken
// by the main loop with the events that came before it; 0 for a name the
// viewer does not know.
int ViewerCommandNamed(const char* name, int argument)
{
    for (int command = 0; command < ViewerCommandCount; ++command)
        if (strcmp(ViewerCommands[command].name, name) == 0) {
            SDL_Event event = {};
            event.user.type = EventViewer;
            event.user.code = command;
            event.user.data1 = reinterpret_cast<void*>(intptr_t(argument));
            return SDL_PushEvent(&event) == 0;
        }
    return 0;
}

// Before the game starts: null when `linkOrFile` holds a run that --watch
// can play, else the sentence that says why not.
const char* RunProblem(const char* linkOrFile)
{
    static std::string error;
    CRun run;
    return ReadRunArgument(linkOrFile, run, error) ? nullptr : error.c_str();
}

// The run `linkOrFile` holds as a link carries it, for the page's address
// and for sharing; null when it holds none.
const char* RunFragmentOf(const char* linkOrFile)
{
    static std::string fragment;
    CRun run;
    std::string error;
    if (!ReadRunArgument(linkOrFile, run, error))
        return nullptr;
    fragment = RunFragment(run);
    return fragment.c_str();
}

// Null when an address of `characters` characters may be read for a run,
// else the sentence that refuses it: said before the page reads it.
const char* RunLengthProblem(double characters)
{
    static std::string error;
    return characters >= 0 && RunLinkLengthAccepted(size_t(characters), error) ? nullptr
                                                                               : error.c_str();
}
}
