// The game's lifecycle: construction, start-up and shutdown.
#include "app/Game.h"
#include "app/LoadSound.h"
#include "app/StatusLine.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/InchGauge.h"
#include "gfx/LoadImage.h"
#include "gfx/Menu.h"
#include "gfx/Sprite.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace
{

// The one line on standard error that says which start-up step failed and
// why, in the libraries' own words.
bool StepFailed(const char* step, const char* reason)
{
    fprintf(stderr, "Crawlway: cannot %s: %s\n", step, reason);
    return false;
}

// The same for a file that stopped start-up.
bool LoadFailed(const char* fileName, const char* reason)
{
    fprintf(stderr, "Crawlway: cannot load %s: %s\n", fileName, reason);
    return false;
}

// A failed step after SDL_Init: SDL shuts down behind the message, so the
// reason is read first.
bool StepFailedQuit(const char* step, const char* reason)
{
    StepFailed(step, reason);
    SDL_Quit();
    return false;
}

// True for a picture that loaded and holds the width x height pixels the game
// draws from; otherwise the one line that names it and why. SDL's reason for a
// failed load is read here, right after the load, before another overwrites it.
// A picture larger than what the game uses of it (`used`, read in `frames` when
// it is a sheet) loads, with one line saying which part that is: art made at
// twice the size shows only its top-left quarter.
struct PictureUse {
    int needW, needH;   // the least the game draws from
    int usedW, usedH;   // the most of it that can ever be seen
    const char* frames; // "36-pixel frames", or null for a picture drawn whole
};

bool PictureReady(const char* fileName, const SDL_Surface* picture, const PictureUse& use)
{
    if (!picture)
        return LoadFailed(fileName, SDL_GetError());
    if (!PictureCovers(picture, use.needW, use.needH))
        return LoadFailed(fileName, SDL_GetError());
    if (picture->w > use.usedW || picture->h > use.usedH) {
        if (use.frames)
            fprintf(stderr,
                    "Crawlway: %s is %d x %d; the game reads %s from its top-left %d x %d.\n",
                    fileName, picture->w, picture->h, use.frames, use.usedW, use.usedH);
        else
            fprintf(stderr, "Crawlway: %s is %d x %d; the screen shows its top-left %d x %d.\n",
                    fileName, picture->w, picture->h, use.usedW, use.usedH);
    }
    return true;
}

// A sound that fails to load stays null and its effect silent; the player is told.
Mix_Chunk* LoadEffect(const char* fileName)
{
    Mix_Chunk* chunk = LoadSound(fileName);
    if (!chunk)
        fprintf(stderr, "Crawlway: cannot load %s, playing without it: %s\n", fileName,
                Mix_GetError());
    return chunk;
}

// True when the rendered text has a pixel in the foreground colour. A solid
// rendering is 8-bit, index 0 the background.
bool HasInk(SDL_Surface* text)
{
    bool ink = false;
    SDL_LockSurface(text);
    for (int y = 0; y < text->h && !ink; ++y) {
        const Uint8* row = static_cast<const Uint8*>(text->pixels) + y * text->pitch;
        for (int x = 0; x < text->w && !ink; ++x)
            ink = row[x] != 0;
    }
    SDL_UnlockSurface(text);
    return ink;
}

} // namespace

bool FontWritesTheGame(TTF_Font* font)
{
    char status[128];
    snprintf(status, sizeof status, StatusFormat, 110u, 23456u, 789u, 1u);
    const char* const texts[] = {MenuTexts[0], MenuTexts[1], MenuTexts[2], status};
    const SDL_Color black = {0, 0, 0, 0};
    for (const char* text : texts) {
        // A font whose character map is broken draws every letter as the same box.
        for (const char* c = text; *c; ++c) {
            if (!TTF_GlyphIsProvided(font, Uint8(*c))) {
                TTF_SetError("it has no glyph for '%c' of \"%s\"", *c, text);
                return false;
            }
        }
        // The UTF-8 call renders the same glyphs as the game's Latin-1 calls for
        // these ASCII texts, and stays out of the tests' record of drawn texts.
        SDL_Surface* rendered = TTF_RenderUTF8_Solid(font, text, black);
        if (!rendered) {
            char reason[256];
            snprintf(reason, sizeof reason, "%s", TTF_GetError());
            TTF_SetError("it cannot write \"%s\" (%s)", text, reason);
            return false;
        }
        const bool ink = HasInk(rendered);
        SDL_FreeSurface(rendered);
        if (!ink) {
            TTF_SetError("it writes \"%s\" blank", text);
            return false;
        }
    }
    return true;
}

CGame::CGame()
    : m_buttons(new uint8_t[ButtonCount]()), m_running(false), m_screen(nullptr),
      m_joystick(nullptr), m_now(0), m_nextFrame(0), m_cursor(nullptr), m_level(nullptr),
      m_beetle(nullptr), m_gauge(nullptr), m_menu(nullptr), m_pause(nullptr), m_font(nullptr),
      m_narrowFont(nullptr), m_sndGameOver(nullptr), m_sndPoints(nullptr), m_sndRotate(nullptr),
      m_sndTunnel(nullptr), m_sndNewLevel(nullptr), m_levelNumber(1), m_score(0), m_bonus(0),
      m_scoreNeeded(110), m_fast(false), m_paused(false), m_menuDrawn(-1), m_seed(0),
      m_fieldDraws(0), m_run(nullptr), m_recording(false), m_runFrame(0), m_recordPath(nullptr),
      m_watching(nullptr), m_headless(false), m_watchSpeed(1), m_watchStill(false),
      m_seedGiven(false), m_inFrame(false), m_viewerHeld(0), m_unseen(false), m_runEvent(0)
{
}

bool CGame::Init()
try {
    if (m_running)
        return false;

    CatchQuitSignals();
    PlatformPrepare();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0)
        return StepFailed("start SDL (video and joystick)", SDL_GetError());
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    if (!PlatformVideoDriverAccepted(driver)) {
        char reason[200];
        snprintf(reason, sizeof reason,
                 "none found, and SDL's \"%s\" video driver would show nothing (set DISPLAY, "
                 "or choose a driver with SDL_VIDEODRIVER)",
                 driver);
        // SDL shuts down first: classic SDL's text-art driver holds the
        // terminal's other screen until then, and a line written there is
        // gone when the terminal switches back.
        SDL_Quit();
        return StepFailed("open a display", reason);
    }
    PlatformPrepareWindow();
    m_screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN);
    if (!m_screen)
        return StepFailedQuit("set the display mode 320 x 240 x 16", SDL_GetError());
    // Where the keyboard stands in, a missing joystick 0 is not even asked for.
    if (SDL_NumJoysticks() > 0 || !PlatformKeyboardStandsIn())
        m_joystick = SDL_JoystickOpen(0);
    if (!m_joystick && !PlatformKeyboardStandsIn())
        return StepFailedQuit("open joystick 0, the buttons", SDL_GetError());
    if (TTF_Init() == -1)
        return StepFailedQuit("start SDL_ttf", TTF_GetError());
    // The status line and the menu write with this font; nothing may be
    // rendered with one that failed to open, so the game does not start.
    SDL_RWops* fontFile = PlatformOpenDataFile("arial.ttf");
    if (!fontFile)
        return LoadFailed("arial.ttf", SDL_GetError());
    // The font closes its file.
    m_font = TTF_OpenFontRW(fontFile, 1, 12);
    if (!m_font || !FontWritesTheGame(m_font))
        return LoadFailed("arial.ttf", TTF_GetError());
    // A font too wide for the status line of a long game still plays: such
    // a line is written in the same font at a smaller size, and the player
    // is told.
    if (WidestStatusLine(m_font) > 320) {
        int points = 0;
        m_narrowFont = OpenNarrowStatusFont("arial.ttf", 12, &points);
        if (m_narrowFont && WidestStatusLine(m_narrowFont) <= 320)
            fprintf(stderr,
                    "Crawlway: arial.ttf is too wide for the status line of a long game at 12 "
                    "points; such a line is written at %d.\n",
                    points);
        else
            fprintf(stderr,
                    "Crawlway: arial.ttf is too wide for the status line of a long game, even "
                    "at 6 points: its end may be cut off.\n");
    }
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 64) == 0) {
        m_sndGameOver = LoadEffect("Gameover.wav");
        m_sndPoints = LoadEffect("Points.wav");
        m_sndRotate = LoadEffect("Rotate.wav");
        m_sndTunnel = LoadEffect("Tunnel.wav");
        m_sndNewLevel = LoadEffect("NewLevel.wav");
    } else if (PlatformSilenceStandsIn()) {
        // No sound is loaded: every chunk stays null, which the mixer plays
        // as nothing and frees as nothing, and its closing does nothing for
        // a device that never opened. SDL's audio, which the mixer may have
        // brought up before the device failed, is not left running.
        fprintf(stderr, "Crawlway: cannot open the audio device, playing without sound: %s\n",
                Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        return StepFailedQuit("open the audio device", Mix_GetError());
    }

    PlatformDisplayOpened();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_FillRect(m_screen, nullptr, SDL_MapRGB(m_screen->format, 0, 0, 255));
    SDL_Event discarded;
    SDL_PollEvent(&discarded);
    m_now = SDL_GetTicks();
    m_nextFrame = m_now + 16;
    // The seed, and the draws made since, are what a run needs to start where
    // this game's random numbers stand.
    m_seed = uint32_t(time(nullptr));
    srand(m_seed);
    CountRandomDrawsFromZero();

    // Created in this order; each is stored as soon as it exists, so the
    // destructor frees whatever was made before a picture failed to load.
    m_menu = new CMenu(m_font);
    // Each picture is checked against the part of it the game draws from; a
    // larger one passes, so that the art can grow.
    m_pause = new CSprite("Pause.bmp");
    // Drawn whole at (130, 105): the screen ends 190 x 135 pixels further on.
    if (!PictureReady("Pause.bmp", m_pause->m_image, {1, 1, 320 - 130, 240 - 105, nullptr}))
        return false;
    m_pause->m_x = 130;
    m_pause->m_y = 105;
    // Four frames of one cell each, stacked.
    m_cursor = new CCursor();
    if (!PictureReady("Cursor.bmp", m_cursor->m_image,
                      {TileSize, 4 * TileSize, TileSize, 4 * TileSize, "36-pixel frames"}))
        return false;
    try {
        m_level = new CLevel();
    } catch (const char*) {
        // The playfield's own words say only that it has no picture; the
        // player is told which file and why, as for every other.
        return LoadFailed("Tiles.bmp", SDL_GetError());
    }
    // Nine tile frames across (empty and used, six kinds, two visited looks)
    // by four rotations.
    if (!PictureReady("Tiles.bmp", m_level->m_image,
                      {9 * TileSize, 4 * TileSize, 9 * TileSize, 4 * TileSize, "36-pixel frames"}))
        return false;
    m_fieldDraws = RandomDraws();
    m_level->Generate(m_levelNumber);
    // Four headings by four steps of 8 x 8 frames, whose middle is the point
    // the rules follow.
    m_beetle = new CBeetle();
    if (!PictureReady("Beetle.bmp", m_beetle->m_image,
                      {4 * 8, 4 * 8, 4 * 8, 4 * 8, "8-pixel frames"}))
        return false;
    m_beetle->Reset(m_level->m_startCol, m_level->m_startRow);
    // The strips fill the screen below (0, 216) and right of (288, 0) the
    // playfield; the gauge holds its bar, 7 pixels wide from x = 6 and up to
    // y = 50. They are checked from the last loaded to the first: SDL's error
    // holds the reason of the last picture that failed.
    m_gauge = new CInchGauge();
    if (!PictureReady("Border2.bmp", m_gauge->m_border2,
                      {320 - 288, 216, 320 - 288, 240, nullptr}) ||
        !PictureReady("Border1.bmp", m_gauge->m_border1,
                      {320, 240 - 216, 320, 240 - 216, nullptr}) ||
        !PictureReady("Gauge.bmp", m_gauge->m_gaugeImage,
                      {6 + 7, 50 + 1, 320 - 290, 240 - 159, nullptr}))
        return false;

    m_menu->m_active = true;
    Mix_PlayChannelTimed(-1, m_sndNewLevel, 0, -1);
    m_running = true;
    return true;
} catch (const std::exception& exception) {
    // Whatever start-up throws (an allocation that failed, above all) ends it
    // like any other failure; the destructor frees what was made.
    fprintf(stderr, "Crawlway: start-up failed: %s\n", exception.what());
    return false;
} catch (...) {
    fprintf(stderr, "Crawlway: start-up failed: an exception of unknown type\n");
    return false;
}

bool CGame::InitUnseen()
try {
    // Pictures are converted to the display's format, which Init opened.
    if (m_running || !SDL_GetVideoSurface())
        return false;
    m_unseen = true;
    m_menu = new CMenu(nullptr);
    m_cursor = new CCursor();
    m_level = new CLevel();
    m_beetle = new CBeetle();
    m_gauge = new CInchGauge();
    m_menu->m_active = true;
    m_running = true;
    return true;
} catch (const char*) {
    return LoadFailed("Tiles.bmp", SDL_GetError());
} catch (const std::exception& exception) {
    fprintf(stderr, "Crawlway: start-up failed: %s\n", exception.what());
    return false;
}

CGame::~CGame()
{
    delete[] m_buttons;
    delete m_run;
    delete m_cursor;
    delete m_level;
    delete m_gauge;
    delete m_beetle;
    delete m_menu;
    delete m_pause;
    if (m_unseen)
        return;
    // The menu, which borrows the font, is gone before the font is closed.
    if (m_font)
        TTF_CloseFont(m_font);
    if (m_narrowFont)
        TTF_CloseFont(m_narrowFont);
    TTF_Quit();
    Mix_FreeChunk(m_sndGameOver);
    Mix_FreeChunk(m_sndPoints);
    Mix_FreeChunk(m_sndRotate);
    Mix_FreeChunk(m_sndTunnel);
    Mix_FreeChunk(m_sndNewLevel);
    Mix_CloseAudio();
    SDL_Quit();
}
