// The one game object: start-up, the main loop, input, drawing and the rules.
#pragma once

#include "playfield/Cell.h"
#include "run/Run.h"
#include "run/Viewer.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdint>

// The status line under the playfield: score needed, score, bonus and level.
constexpr const char* StatusFormat = "Score needed: %u   Score: %u   Bonus: %u   Level: %u";

// True when `font` writes every text the game shows: the menu's entries and a
// status line with every digit. False, with TTF_GetError() saying why, when a
// text renders to nothing or uses a character the font has no glyph for.
bool FontWritesTheGame(TTF_Font* font);

class CCursor;
class CLevel;
class CBeetle;
class CInchGauge;
class CMenu;
class CSprite;

class CGame
{
  public:
    CGame();
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // Start-up; false when something the game cannot do without is missing.
    bool Init();
    // Start-up of a game that only replays runs unseen (VerifyRun), beside a
    // game started with Init in this process and in this thread: pictures of
    // its own, no display, sound or fonts. Replaying in a thread of its own,
    // it draws its own random numbers, so several verify side by side.
    bool InitUnseen();
    // The main loop, until m_running falls, or a hang-up, quit, interrupt or
    // terminate signal has come (even during start-up).
    void Run();
    // Makes SIGHUP, SIGQUIT, SIGINT and SIGTERM end the main loop instead of
    // the program; the first thing start-up does.
    static void CatchQuitSignals();
    // One button press, after it has been entered in m_buttons.
    void HandleInput();
    // A tap on the screen at game pixel (x, y), where the platform has a
    // touch screen or a pointer.
    void HandleTap(int x, int y);
    // Paints the menu or the playing screen and has the platform show it.
    void Draw();
    void RotateAtCursor(bool clockwise);

    // The rules (src/app/Rules.cpp).
    void Update();
    void EndLevel(TileKind kind);
    void PrepareLevel();

    // Runs: every game from "Start Game" to its end is recorded in m_run
    // (Recording.cpp), so that it can be shared and played again exactly
    // (Replay.cpp) and watched (Watching.cpp).
    void StartRecording();
    // The one path of a press, release, hold or pause, live or from a run:
    // entered in the run being recorded, then applied as the loop applies it.
    void ApplyEvent(int button, RunKind kind);
    // The game ended (lost, or quit): its result is kept in m_ended, and what
    // the run being recorded claims is taken from it.
    void EndRecording();
    // Puts the game where `run` started: the same random numbers, field,
    // cursor and held buttons, play just begun.
    void StartFrom(const CRun& run);
    // Starts today's game: the field of the UTC date's seed, with no draws
    // before it, the cursor where a new game puts it; recorded.
    void StartToday();
    // One frame of play, live or replayed: the rules unless paused or in the
    // menu, then the frame counted. True when a level ended in it.
    bool StepFrame();
    // Frame m_runFrame of `run` as the main loop plays it, without drawing:
    // its presses, then StepFrame. False once the run has ended: lost, quit,
    // or as long as it lasted. `levelEnded` tells whether a level ended.
    bool StepRun(const CRun& run, bool* levelEnded = nullptr);
    // The watched run from its start up to frame `frame`, unseen.
    void SeekRun(const CRun& run, uint32_t frame);
    // What a viewer's command does to the watched run; `level` for ViewLevel.
    void WatchCommand(ViewerCommand command, uint32_t level = 0);
    // Replays `run` without drawing, sound or waits, from its start to its
    // end or its claimed length; the result reached, and the level ends.
    RunResult ReplayHeadless(const CRun& run, std::vector<uint32_t>& levelEnds);
    // Replays `run` and judges its claim: "Verified: level 8, score 1279",
    // or the level in which the replay first parts from what it claims.
    RunVerdict VerifyRun(const CRun& run);
    // VerifyRun, and for a run that verifies, the same game as the plainest
    // player would have played it (Reduce.cpp): only the presses that turn a
    // tile, speed the beetle up or quit, each turn with the cursor's steps
    // straight to its cell in the same frame, no held buttons, no pauses.
    // Two runs that play the same game reduce to the same text.
    RunVerdict ReduceRun(const CRun& run);

    uint8_t* m_buttons; // 20 entries, 1 while that joystick button is held
    bool m_running;
    SDL_Surface* m_screen;
    SDL_Joystick* m_joystick; // null on a desktop without a pad
    uint32_t m_now;
    uint32_t m_nextFrame;
    CCursor* m_cursor;
    CLevel* m_level;
    CBeetle* m_beetle;
    CInchGauge* m_gauge;
    CMenu* m_menu;
    CSprite* m_pause;
    TTF_Font* m_font;
    // The same font at a smaller size, for a status line too wide for the
    // screen in m_font; null when m_font is narrow enough.
    TTF_Font* m_narrowFont;
    Mix_Chunk* m_sndGameOver;
    Mix_Chunk* m_sndPoints;
    Mix_Chunk* m_sndRotate;
    Mix_Chunk* m_sndTunnel;
    Mix_Chunk* m_sndNewLevel;
    uint32_t m_levelNumber;
    uint32_t m_score;
    uint32_t m_bonus;
    uint32_t m_scoreNeeded;
    bool m_fast;
    bool m_paused;
    // The highlighted entry when the last frame drawn was the menu's, -1
    // after any other: a menu frame like it is the very same picture;
    // the same in another entry's words (the board's) adds MenuEntryCount.
    int32_t m_menuDrawn;

    uint32_t m_seed;          // what the random numbers were seeded with
    uint64_t m_fieldDraws;    // RandomDraws() before level 1's field was laid
    CRun* m_run;              // the game being recorded, or the last one; null before
    bool m_recording;         // a game is being recorded into m_run
    uint32_t m_runFrame;      // frames since "Start Game", recorded or watched
    const char* m_recordPath; // where each run is written as it ends, or null
    const CRun* m_watching;   // the run the main loop plays instead of the buttons
    bool m_headless;          // the rules run without drawing, sound or waits
    RunResult m_ended;        // how the last game ended, before it was reset
    uint32_t m_watchSpeed;    // frames of a watched run played per frame shown
    bool m_watchStill;        // the viewer has paused the watched run
    // The game being played took its seed from a run or from the day: the
    // next game takes a seed of its own, never the draws this one left.
    bool m_seedGiven;

  private:
    // The loop's handling of one event; presses are dropped while
    // `dropPresses`, releases never.
    void HandleEvent(const SDL_Event& event, bool dropPresses);
    // The buttons read anew after events may have been lost: what changed
    // enters the run as holds and releases.
    void ResyncButtons();
    // The presses `run` had before frame m_runFrame.
    void ApplyRunEvents(const CRun& run);
    // The reduced form of `run`, which verified: its presses with an
    // effect, re-entered in `out` as the plainest player presses.
    void ReduceEvents(const CRun& run, CRun& out);
    // The loop's pass while a run is watched: its frames at the viewer's
    // speed. False when the run quit, and nothing more is to be drawn.
    bool WatchFrames();
    // A viewer's button pressed or let go while a run is watched.
    void WatchButton(int button, bool down);
    // While a run is watched, the cursor's and the beetle's animations show
    // the frame the run has reached, not the frames drawn so far: at any
    // speed, and after any jump, the picture is the one watching at x1 shows.
    void PhaseWatchedAnimations();
    // Enters a press, release, hold or pause in the run being recorded.
    void RecordEvent(int button, RunKind kind);
    // A level ended, won or lost, in the frame being played.
    void RecordLevelEnd();
    // How long a level end holds the game, in milliseconds: cut by the
    // viewer's speed while a run is watched.
    uint32_t LevelEndWait() const;

    bool m_inFrame;        // inside StepFrame's rules: that frame counts as played
    uint32_t m_viewerHeld; // bit b: button b held while a run is watched
    bool m_unseen;         // started by InitUnseen: the libraries are Init's to shut down
    size_t m_runEvent;     // the first of the played run's presses not yet applied
};
