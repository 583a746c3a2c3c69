// A played game as what replays it, and as the text of a link: the random
// state it started from, the cursor and the buttons held then, each press and
// release with the frame it came before, and the result it claims.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The version of the rules a run replays by: a change to what any frame of
// play does must raise it, so that older runs are refused rather than played
// wrongly.
const uint32_t RulesVersion = 1;
// What a run may hold, so that a link cannot ask for time or memory without
// bound: 1,000,000 frames are four and a half hours of play; 100,000 presses
// and releases are more than one a frame for half an hour.
const uint32_t RunFrameLimit = 1000000;
const uint32_t RunEventLimit = 100000;
// A game starts where the games before it in the same session left the
// random numbers; 10,000,000 draws are thousands of games, and replaying
// them takes a fraction of a second.
const uint64_t RunDrawLimit = 10000000;
// The longest run text taken, in characters.
const size_t RunTextLimit = 200000;

// What happened to a button: pressed (and handled as a press is), let go, or
// found held when the buttons were read anew after events may have been lost
// (entered as held, without being handled as a press); or play paused as the
// window lost the keyboard (button 0, no button of its own).
enum RunKind { RunPress, RunRelease, RunHold, RunPause };

// One press or release, handled before frame `frame` of the game (frame 0
// being the first after "Start Game").
struct RunEvent {
    uint32_t frame;
    uint8_t button; // below ButtonCount
    uint8_t kind;   // a RunKind
};

// What a run claims of its end, and what a replay of it reaches.
struct RunResult {
    uint32_t frames = 0;    // frames played, to the game's end
    uint32_t levelsWon = 0; // the game ended in level levelsWon + 1
    uint32_t score = 0;
    uint32_t fieldHash = 0; // FieldHash of the field the game ended on
    bool operator==(const RunResult& other) const
    {
        return frames == other.frames && levelsWon == other.levelsWon && score == other.score &&
               fieldHash == other.fieldHash;
    }
};

// A level's end in a run's reduced form: its frame, the score then, and how
// many presses of the reduced form came before it.
struct RunLevelEnd {
    uint32_t frame;
    uint32_t score;
    uint32_t presses;
};

// What a replay of a run proves: whether it reaches what the run claims, the
// level it ended in and the score it reached, the first level in which it
// parts from the claim (0 when it does not), and the game's sentence for it.
// A reduction (CGame::ReduceRun) adds the run's reduced text and its level
// ends.
struct RunVerdict {
    bool verified = false;
    uint32_t level = 0;
    uint32_t score = 0;
    uint32_t partsIn = 0;
    std::string sentence;
    std::string reduced;
    std::vector<RunLevelEnd> ends;
};

class CRun
{
  public:
    // The run's text, in the URL-safe base64 alphabet: what a link carries
    // after its marker (run/Link.h).
    std::string Encode() const;
    // Reads such a text, and nothing around it; false with `error` set to one
    // sentence that says what is wrong, the run then left empty.
    bool Decode(const std::string& text, std::string& error);

    uint32_t m_seed = 0;     // what srand was given at start-up
    uint64_t m_draws = 0;    // rand() draws made before level 1's field
    int32_t m_cursorCol = 0; // the cursor's cell at "Start Game"
    int32_t m_cursorRow = 0;
    uint32_t m_held = 0;               // bit b: button b held at "Start Game"
    std::vector<RunEvent> m_events;    // in the order they were handled
    std::vector<uint32_t> m_levelEnds; // the frame of each level end, won or lost
    RunResult m_claim;
};

// Reads a run from the start of `text`, which may go on after the run's end:
// a run's bytes say where they end. `length` is then the characters the run
// takes. Otherwise as CRun::Decode.
bool DecodeRunFrom(const std::string& text, CRun& run, size_t& length, std::string& error);

// A number as the game's sentences write it: 200,000.
std::string CountText(uint64_t value);

class CLevel;
// FNV-1a over the 48 cells' kind, rotation and state, column by column: what
// a run claims of the field it ended on.
uint32_t FieldHash(const CLevel& level);
