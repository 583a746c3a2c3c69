// What the game needs of the machine it runs on: the handheld's button
// numbers, the display's set-up and the hand-back to the launcher. The
// desktop and browser builds stand in for the handheld here and nowhere else.
#pragma once

#include <SDL.h>

// The handheld's buttons as joystick 0 reports them.
enum Button {
    ButtonUp = 0,
    ButtonLeft = 2,
    ButtonDown = 4,
    ButtonRight = 6,
    ButtonStart = 8,
    ButtonSelect = 9,
    ButtonL = 10,
    ButtonR = 11,
    ButtonA = 12,
    ButtonB = 13,
    ButtonX = 14,
    ButtonY = 15,
    ButtonCount = 20 // entries of the button-state array
};

// Settings for the SDL layer underneath; must run before SDL_Init.
void PlatformPrepare();

// True where the game can do without joystick 0 because the keyboard feeds
// the same button numbers.
bool PlatformKeyboardStandsIn();

// True where the game may play on in silence when the audio device cannot be
// opened: a desktop may have none, the handheld always has one.
bool PlatformSilenceStandsIn();

// False where SDL, left to choose by itself, took a video driver that shows
// nothing (`driver` as SDL_VideoDriverName names it): a desktop without a
// display. A driver the player chose is always accepted.
bool PlatformVideoDriverAccepted(const char* driver);

// SDL's user event numbers, all given out here. The main loop understands
// the first two; the others are the platform's own, for button events that
// wait in SDL's queue, never to be taken for a pad's buttons on their way out.
//
// EventPause: the desktop's window lost the keyboard focus or was minimised,
// or the browser's page was hidden, lost the focus or got Escape: the main
// loop pauses play as Start does. The handheld never sends it.
// EventTap: a tap or a click on the screen, at the game pixel that TapCode
// packs into user.code; what it means is the game's to say. Only the browser
// sends it.
// EventViewer: a command of the viewer the page named while a run is watched
// (src/app/PageCalls.cpp), its number in user.code and its argument in
// user.data1; the main loop understands it too.
// EventToday: the page's "Today's field" while the game shows its menu
// (src/app/PageCalls.cpp); the main loop starts today's game. Only the
// browser sends it.
const Uint32 EventPause = SDL_USEREVENT;
const Uint32 EventTap = SDL_USEREVENT + 1;
const Uint32 EventQueuedPress = SDL_USEREVENT + 2;
const Uint32 EventQueuedRelease = SDL_USEREVENT + 3;
const Uint32 EventViewer = SDL_USEREVENT + 4;
const Uint32 EventToday = SDL_USEREVENT + 5;

// The game pixel (x, y) of a tap as EventTap carries it, and back.
inline int TapCode(int x, int y)
{
    return y << 16 | x;
}
inline int TapX(int code)
{
    return code & 0xffff;
}
inline int TapY(int code)
{
    return code >> 16;
}

// Rewrites an event in place into what the main loop understands: keys, a
// game pad's buttons, hat and stick, and in a browser the page's buttons,
// become the handheld's joystick button events; Escape becomes SDL_QUIT
// (EventPause in a browser), and the full-screen toggles are handled here and
// become SDL_NOEVENT, as does anything without a role. One event that stands
// for several button events queues the rest with SDL_PushEvent.
void PlatformTranslateEvent(SDL_Event* event);

// Called once the display and the sound are open. Tells SDL to drop at once
// the event types the game has no role for (the mouse above all), so that
// they cannot fill its queue of 128 events, on top of which SDL drops
// whatever comes, a button's release among them. On a desktop it also makes
// the loss of the connection to the X server end the game without a crash.
void PlatformDisplayOpened();

// True when SDL's event queue is so full that events may have been dropped.
bool PlatformEventsMayHaveBeenDropped();

// Writes the 20 entries of the button array from what is held right now:
// the keys and the pad on a desktop, joystick 0 on the handheld. For the
// moments when button events may have been lost. `joystick` is the game's
// joystick 0, null on a desktop without a pad.
void PlatformReadButtons(SDL_Joystick* joystick, Uint8* buttons);

// Called after SDL_Init and before the display mode is set: a desktop gives
// its window the game's caption and icon.
void PlatformPrepareWindow();

// Shows the frame just drawn on `screen`; `repeat` when the game drew the
// very picture of the frame before. A desktop shows only a picture that
// differs from the last one shown, and any picture after its window was
// exposed, resized or switched to or from full screen: there every frame
// shown is scaled to the window, which costs far more than drawing it. The
// browser hands the page no repeated frame, and nothing while the page is
// hidden. The handheld shows every frame.
void PlatformPresent(SDL_Surface* screen, bool repeat);

// Told by the main loop whenever play starts or stops (the menu, a pause):
// the browser keeps the screen awake, and its sound output running, only
// during play.
void PlatformNotePlaying(bool playing);

// Called by the main loop when no event is waiting and no frame is due, with
// the ticks (at least 1) until the next frame is: a chance to give the
// processor away. The desktop sleeps that long, as a press that arrives
// meanwhile only shows in that frame anyway; the handheld's loop never sleeps.
// The browser hands the page its turn as long, or until input comes, and
// longer while the frame would show nothing new (a repeated frame, a hidden
// page). It must not read the clock or the events, so the frames that are
// drawn come at the same ticks with or without it.
void PlatformIdle(Uint32 ticks);

// The game's own pause at a level's end, `ms` long, during which it reads
// no presses: SDL_Delay(ms) where nothing can cover the screen (the
// handheld, the browser, SDL's dummy driver). A desktop window waits as
// long in short steps, between which it shows `screen` again when it was
// exposed, so that a window closed over it leaves no hole meanwhile.
void PlatformWait(SDL_Surface* screen, Uint32 ms);

// Opens one of the game's data files (a picture, a sound, the font) from the
// current directory for reading, without ever waiting: anything but a regular
// file, a named pipe above all, is refused. Null when it cannot be opened,
// with SDL's error "Couldn't open <name>: <the system's reason>".
SDL_RWops* PlatformOpenDataFile(const char* fileName);

// A loaded picture converted into the display's format, with magenta
// (255, 0, 255) drawn as transparent; the loaded surface carries magenta as
// its colour key already, where it has magenta. Null when the conversion fails.
SDL_Surface* PlatformDisplayFormat(SDL_Surface* loaded);

// True where the game takes options on its command line (--watch, --play,
// --record): the desktop, and the browser, whose page passes the run of a
// link it was opened with. The handheld's launcher gives none.
bool PlatformReadsCommandLine();

// A game just ended, lost or quit: `fragment` is its run as a link carries it
// (run/Link.h, RunFragment), `level` the level it ended in and `score` its
// score. The browser hands it to the page, which offers to share it and
// keeps the best and the last run; elsewhere a run is kept only in the file
// asked for.
void PlatformRunEnded(const char* fragment, unsigned level, unsigned score);

// A run to be watched was replayed unseen: whether it reaches what it claims,
// the level it ended in, its score, the first level in which it parts from
// its claim (0 when it does not) and the game's sentence for it, which the
// game also prints. The browser hands it to the page as it is.
void PlatformRunVerdict(bool verified, unsigned level, unsigned score, unsigned partsIn,
                        const char* sentence);

// True where a board of verified scores answers the page: the browser's
// page found one. The menu's second entry then opens it
// (PlatformShowBoard); elsewhere there is none and the entry does nothing.
bool PlatformHasBoard();
void PlatformShowBoard();

// Executes the launcher; returns only when that is impossible.
void PlatformReturnToLauncher();
