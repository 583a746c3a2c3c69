// What the browser's page asks of the game beyond its buttons: whether a
// link holds a run, before the game starts, the viewer's commands by name
// while one is watched, and today's field from the menu. The page knows no button of the viewer, no
// speed and no link's marker: it names what it wants, and the game answers.
#include "app/PageCalls.h"
#include "app/Game.h"
#include "platform/Platform.h"
#include "run/Link.h"
#include "run/Viewer.h"
#include <cstdint>
#include <cstring>

void ApplyViewerCommand(CGame& game, const SDL_UserEvent& event)
{
    game.WatchCommand(ViewerCommand(event.code), uint32_t(intptr_t(event.data1)));
}

extern "C" {

// The viewer's command `name` (with `argument`, the level to go to), taken
// by the main loop with the events that came before it; 0 for a name the
// viewer does not know.
int ViewerCommandNamed(const char* name, int argument)
{
    const ViewerCommand command = ViewerCommandOfWord(name);
    if (command == ViewNothing || argument < 0)
        return 0;
    SDL_Event event = {};
    event.user.type = EventViewer;
    event.user.code = command;
    event.user.data1 = reinterpret_cast<void*>(intptr_t(argument));
    return SDL_PushEvent(&event) == 0;
}

// "Today's field" chosen on the page while the game runs: taken by the main
// loop, which starts today's game if its menu shows.
int StartTodaysField()
{
    SDL_Event event = {};
    event.user.type = EventToday;
    return SDL_PushEvent(&event) == 0;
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
