// What the desktop's own files share: the game pad (Pad.cpp), the window
// (Window.cpp), its scaling (Scaling.cpp) and the system libraries underneath
// the SDL layer (Libraries.cpp). Desktop.cpp puts them together behind
// Platform.h.
#pragma once

#include <SDL.h>

// True when a game pad is open as joystick 0.
bool PadOpen();
// Rewrites a pad's button, hat or axis event into the handheld's button
// events, queueing any beyond the first.
void TranslatePad(SDL_Event* event);
// Sets the entries of the buttons the pad holds right now, and takes what
// it holds as the state the next pad event changes.
void ReadPadButtons(SDL_Joystick* joystick, Uint8* buttons);

// Holds the SDL layer's scaling of the screen to the window to whole
// factors, centred, in a window of the size the window has on the screen.
// True when it changed a size, and the picture must be shown anew. With
// `centre`, a window (not a full screen) is also asked to the screen's middle.
bool KeepWholeFactor(bool centre = false);
// Raises classic SDL's full-screen window above whatever the window manager
// stacked over it; nothing elsewhere.
void RaiseClassicFullScreen();
// Has the window checked that scaling on the next frames, while a window
// manager settles a window just made, full screen or not.
void SettleWindow();
// Reads which video driver the SDL layer took; once the display is open.
void NoteVideoDriver();
// Switches between full screen and a window.
void ToggleFullScreen();
// Makes the next frame show whatever it holds: the window's picture was
// lost, or must be scaled anew.
void ForgetShownFrame();

// Turns off the lines the sound and Wayland libraries would print about
// what the game reports itself; before SDL_Init.
void SilenceLibraries();
// Makes the loss of the connection to the X server end the game without a
// crash; once the display is open.
void WatchDisplayConnection();
