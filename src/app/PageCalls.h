// What the browser's page asks of the game beyond its buttons: whether a
// link holds a run, and the viewer's commands by name.
#pragma once

#include <SDL.h>

class CGame;

// Applies the viewer's command an EventViewer event carries to the run being
// watched.
void ApplyViewerCommand(CGame& game, const SDL_UserEvent& event);
