// A started game on SDL's dummy drivers, with helpers for the rules and the main loop.
#include "GameHarness.h"
#include "Seams.h"
#include <cstring>

namespace harness
{

namespace
{

// Shared by RunLoop and LoopTick, because the tick hook is handed nothing but the tick. The two
// pointers are borrowed from RunLoop's arguments; a null loopGame means no loop is being driven.
CGame* loopGame = nullptr;
const std::function<void(Uint32)>* loopPerPass = nullptr;
long loopPasses = 0;
long loopMaxPasses = 0;

void LoopTick(Uint32 now)
{
    if (!loopGame)
        return;
    // Counted before the comparison: with a limit of 100, passes 1 to 100 reach the callback and
    // the 101st ends the loop.
    if (++loopPasses > loopMaxPasses) {
        // A loop that has already been told to stop is not reported as a failure.
        if (loopGame->m_running)
            ADD_FAILURE() << "the main loop did not end within " << loopMaxPasses << " passes";
        loopGame->m_running = false;
        return;
    }
    // Tests may pass nullptr, and calling an empty std::function would throw.
    if (*loopPerPass)
        (*loopPerPass)(now);
}

} // namespace

Cell MakeCell(TileKind kind, int rotation, TileState state)
{
    // Zeroed first, since GridDigest hashes the whole word and not just the three fields set here.
    Cell cell{};
    cell.kind = kind;
    cell.rotation = rotation;
    cell.state = state;
    return cell;
}

std::string KindName(int kind)
{
    static const char* const names[] = {"empty", "one-way", "straight", "curve",
                                        "cross", "bonus",   "exit"};
    return kind >= 0 && kind <= 6 ? names[kind] : "kind " + std::to_string(kind);
}

std::string HeadingName(int heading)
{
    static const char* const names[] = {"up", "right", "down", "left"};
    return heading >= 0 && heading <= 3 ? names[heading] : "heading " + std::to_string(heading);
}

uint32_t GridDigest(const CLevel& level)
{
    uint32_t hash = 2166136261u;
    for (const auto& column : level.m_cells) {
        for (const Cell& cell : column) {
            const uint32_t word = cell;
            for (int i = 0; i < 4; ++i) {
                hash ^= (word >> (8 * i)) & 0xff;
                hash *= 16777619u;
            }
        }
    }
    return hash;
}

int CentreX(int col)
{
    // The beetle's frame is 8 pixels wide, so 14 + 4 = 18 is the middle of a 36-pixel tile: column
    // 3 gives 122.
    return TileSize * col + 14;
}

int CentreY(int row)
{
    return TileSize * row + 14;
}

void RunLoop(CGame& game, const std::function<void(Uint32)>& perPass, long maxPasses)
{
    loopGame = &game;
    loopPerPass = &perPass;
    loopPasses = 0;
    loopMaxPasses = maxPasses;
    seams::onTicks = LoopTick;
    game.Run();
    // Unhooked before returning, as the callback may not outlive the call.
    seams::onTicks = nullptr;
    loopGame = nullptr;
    loopPerPass = nullptr;
}

bool PushButton(Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.jbutton.type = type;
    event.jbutton.which = 0;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&event) == 0;
}

bool PushQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return SDL_PushEvent(&event) == 0;
}

} // namespace harness

void GameHarness::SetUp()
{
    m_game = new CGame;
    ASSERT_TRUE(m_game->Init()) << "run the tests in data/ with SDL's dummy drivers";
    // Whatever start-up queued (window and focus events) is not part of any test.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

void GameHarness::TearDown()
{
    delete m_game;
    m_game = nullptr;
}

void GameHarness::FillGrid(TileKind kind, int rotation)
{
    for (auto& column : m_game->m_level->m_cells)
        for (Cell& cell : column)
            cell = harness::MakeCell(kind, rotation);
}

void GameHarness::PlaceBeetle(int x, int y, int heading)
{
    CBeetle& beetle = *m_game->m_beetle;
    beetle.m_entering = false;
    beetle.SetPosition(x, y);
    beetle.m_column = heading;
    // No grid column is -1, so no cell matches as the start cell.
    m_game->m_level->m_startCol = -1;
}

void GameHarness::StartPlay()
{
    m_game->m_menu->m_active = false;
}

int GameHarness::UpdateUntil(const std::function<bool()>& done, int maxFrames)
{
    // The condition is tested only after an Update, so a result of 1 is the least even if it held
    // beforehand.
    for (int frame = 1; frame <= maxFrames; ++frame) {
        m_game->Update();
        if (done())
            return frame;
    }
    return -1;
}

int GameHarness::UpdateToNextCell(int maxFrames)
{
    const CBeetle& beetle = *m_game->m_beetle;
    // Adding 4 gives the frame's middle: x = 139 is still column 3 (143 / 36), x = 140 is column
    // 4.
    const int col = (beetle.m_x + 4) / TileSize;
    const int row = (beetle.m_y + 4) / TileSize;
    // A level end adds a delay, which is noticed even if the beetle's cell stays the same.
    const size_t delays = seams::delays.size();
    return UpdateUntil(
        [&] {
            return (beetle.m_x + 4) / TileSize != col || (beetle.m_y + 4) / TileSize != row ||
                   seams::delays.size() != delays;
        },
        maxFrames);
}

int GameHarness::Plays(Mix_Chunk* chunk) const
{
    int count = 0;
    // Matched by pointer, so a null chunk counts the plays of sounds that were not loaded.
    for (Mix_Chunk* played : seams::played)
        count += played == chunk;
    return count;
}
