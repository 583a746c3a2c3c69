// The keyboard standing in for the handheld's buttons, shared by the builds
// that have one (the desktop and the browser).
#pragma once

#include <SDL.h>

// Rewrites an event in place into a press or release of a handheld button.
void MakeButtonEvent(SDL_Event* event, int button, bool down);

// Queues a press or release of a handheld button behind what SDL's queue
// holds, under a type of the platform's own until it is taken.
void QueueButtonEvent(int button, bool down);

// A key event becomes the button its key stands for; Escape becomes SDL_QUIT
// when pressed and nothing when released. Other keys stay as they are.
void TranslateKeyToButton(SDL_Event* event);
