// Broken data files through the real start-up: each either starts the game or
// is named on standard error with its reason, and none makes start-up hold more
// than 64 MB beyond what it holds with the game's own data.
#include "app/Game.h"
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path DataDir = fs::path(CRAWLWAY_SOURCE_DIR) / "data";
const long MemoryBoundKb = 64 * 1024;
// Far beyond a start-up's second or two, even on a busy machine or in an emulator.
const unsigned StartUpLimitSeconds = 120;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Put16(std::string& bytes, size_t at, uint32_t value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8 & 0xff);
}

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value & 0xffff);
    Put16(bytes, at + 2, value >> 16);
}

// The bytes with one 32-bit field replaced.
std::string With32(std::string bytes, size_t at, uint32_t value)
{
    Put32(bytes, at, value);
    return bytes;
}

// A 24-bit BMP of width x height grey pixels.
std::string Bmp(int width, int height)
{
    const int row = (width * 3 + 3) / 4 * 4;
    std::string bytes(54 + size_t(row) * height, char(0x80));
    bytes.replace(0, 2, "BM");
    Put32(bytes, 2, uint32_t(bytes.size()));
    Put32(bytes, 6, 0);
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, width);
    Put32(bytes, 22, height);
    Put16(bytes, 26, 1);
    Put16(bytes, 28, 24);
    for (size_t at = 30; at < 54; ++at)
        bytes[at] = 0;
    return bytes;
}

// The same header with other size fields: a picture that claims what it does not hold.
std::string BmpClaiming(int width, int height)
{
    return With32(With32(Bmp(32, 32), 18, uint32_t(width)), 22, uint32_t(height));
}

// An 8-bit run-length encoded BMP of width x height whose only code ends the
// picture at once: a few hundred bytes for any size.
std::string RleBmp(int width, int height)
{
    std::string bytes = Bmp(1, 1).substr(0, 54);
    Put32(bytes, 10, 54 + 256 * 4);
    Put32(bytes, 18, width);
    Put32(bytes, 22, height);
    Put16(bytes, 28, 8);
    Put32(bytes, 30, 1);
    bytes += std::string(256 * 4, char(0x40));
    bytes += std::string("\x00\x01", 2);
    Put32(bytes, 2, uint32_t(bytes.size()));
    return bytes;
}

// A mono 8-bit WAV of `frames` samples at `rate` Hz.
std::string Wav(uint32_t rate, size_t frames)
{
    std::string bytes = "RIFF....WAVEfmt ....................data....";
    bytes += std::string(frames, char(0x80));
    Put32(bytes, 4, uint32_t(bytes.size() - 8));
    Put32(bytes, 16, 16);
    Put16(bytes, 20, 1);
    Put16(bytes, 22, 1);
    Put32(bytes, 24, rate);
    Put32(bytes, 28, rate);
    Put16(bytes, 32, 1);
    Put16(bytes, 34, 8);
    Put32(bytes, 40, uint32_t(frames));
    return bytes;
}

// The game's font with one table's bytes all zero.
std::string FontWithout(const char* tag)
{
    std::string bytes = ReadFile(DataDir / "arial.ttf");
    const auto read32 = [&](size_t at) {
        return uint32_t(Uint8(bytes[at])) << 24 | uint32_t(Uint8(bytes[at + 1])) << 16 |
               uint32_t(Uint8(bytes[at + 2])) << 8 | Uint8(bytes[at + 3]);
    };
    const int tables = Uint8(bytes[4]) << 8 | Uint8(bytes[5]);
    for (int i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * size_t(i);
        if (bytes.compare(entry, 4, tag) == 0) {
            const uint32_t offset = read32(entry + 8), length = read32(entry + 12);
            std::fill(bytes.begin() + offset, bytes.begin() + offset + length, '\0');
        }
    }
    return bytes;
}

struct Outcome {
    bool started = false;
    std::string err;
    long peakKb = 0;
};

// A player without root's power to read any file: the unprivileged user
// (nobody, nogroup) that every Debian system has, owning none of the files.
struct Player {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

// Becomes the player, or false. Within a process that stays dumpable, so its
// own /proc files remain its own (as the sanitizers read them).
bool Become(const Player& player)
{
    if (setgroups(0, nullptr) != 0 || setresgid(player.gid, player.gid, player.gid) != 0 ||
        setresuid(player.uid, player.uid, player.uid) != 0)
        return false;
    prctl(PR_SET_DUMPABLE, 1);
    return true;
}

// Whether this process could become the player: not where a user namespace
// maps root alone.
bool CanBecome(const Player& player)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(Become(player) ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the real Init in a child process in `dir`, as `player` when given; its
// standard error and peak resident memory come back.
Outcome StartIn(const fs::path& dir, const std::optional<Player>& player = std::nullopt)
{
    const fs::path errFile = dir / "stderr.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(3);
        // After chdir: the player reads the files from here, by their names,
        // and needs no way through the folders above.
        if (player && !Become(*player))
            _exit(4);
        // A start-up that waits for ever (on a named pipe) ends here.
        alarm(StartUpLimitSeconds);
        CGame* game = new CGame;
        const bool started = game->Init();
        fflush(stderr);
        _exit(started ? 0 : 1);
    }
    Outcome outcome;
    int status = 0;
    rusage usage = {};
    EXPECT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        << "start-up had not ended after " << StartUpLimitSeconds << " s";
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not set up";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the child could not become the player";
    outcome.started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.err = ReadFile(errFile);
    outcome.peakKb = usage.ru_maxrss;
    return outcome;
}

class BadDataTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/crawlway-bad-data-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // The game's data, with `file` holding `bytes` instead, or missing. Links
    // to the files, or readable copies of them for a player who may not reach
    // the source tree.
    fs::path DataWith(const std::string& file, const std::optional<std::string>& bytes,
                      bool copies = false)
    {
        const fs::path dir = m_dir / std::to_string(m_cases++);
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms(0755));
        for (const auto& entry : fs::directory_iterator(DataDir)) {
            if (entry.path().filename() == file)
                continue;
            const fs::path to = dir / entry.path().filename();
            if (!copies) {
                fs::create_symlink(entry.path(), to);
                continue;
            }
            fs::copy_file(entry.path(), to);
            fs::permissions(to, fs::perms(0644));
        }
        if (bytes)
            std::ofstream(dir / file, std::ios::binary) << *bytes;
        return dir;
    }

    fs::path m_dir;
    int m_cases = 0;
};

struct Case {
    const char* what;
    const char* file;
    std::optional<std::string> bytes; // none: the file is missing
    bool starts;
    // Expected on the one stderr line, besides the file's name; empty when
    // nothing is to be said.
    const char* says;
};

} // namespace

TEST_F(BadDataTest, EveryFileStartsTheGameOrIsNamedWithItsReason)
{
    const std::vector<Case> cases = {
        // Sizes beyond the limit, whatever the file holds, refused before SDL allocates.
        {"3 KB claiming 60000 x 60000", "Tiles.bmp", BmpClaiming(60000, 60000), false,
         "claims 60000 x 60000 pixels, the game takes 1 to 1024 a side"},
        {"claiming 21844 x 40000", "Tiles.bmp", BmpClaiming(21844, 40000), false,
         "claims 21844 x 40000 pixels"},
        {"rows from the top, 60000 of them", "Beetle.bmp", BmpClaiming(32, -60000), false,
         "claims 32 x 60000 pixels"},
        {"one pixel wider than the limit", "Pause.bmp", Bmp(1025, 1), false,
         "claims 1025 x 1 pixels"},
        {"as wide as the limit", "Pause.bmp", Bmp(1024, 1), true,
         "Pause.bmp is 1024 x 1; the screen shows its top-left 190 x 135."},
        {"no pixels", "Pause.bmp", BmpClaiming(0, 30), false, "claims 0 x 30 pixels"},
        {"run-length encoded, 1024 x 1024 in 1 KB", "Border1.bmp", RleBmp(1024, 1024), true,
         "the screen shows its top-left 320 x 24"},
        {"run-length encoded, 1024 x 1025", "Border1.bmp", RleBmp(1024, 1025), false,
         "claims 1024 x 1025 pixels"},
        // Headers that contradict the file's size.
        {"cut short", "Cursor.bmp", Bmp(36, 144).substr(0, 1000), false,
         "the header claims 15606 bytes, the file has 1000"},
        {"info header larger than the file", "Gauge.bmp", With32(Bmp(28, 56), 14, 0xffffff00),
         false, "the header claims 4294967054 bytes, the file has 4758"},
        // Smaller than the layout the game draws from; larger is fine.
        {"1 x 1 tile sheet", "Tiles.bmp", Bmp(1, 1), false,
         "the picture is 1 x 1 pixels, the game needs at least 324 x 144"},
        {"tile sheet one frame short", "Tiles.bmp", Bmp(288, 144), false,
         "needs at least 324 x 144"},
        // Art drawn at twice the size: only the top-left quarter is read.
        {"tile sheet twice the size", "Tiles.bmp", Bmp(648, 288), true,
         "Tiles.bmp is 648 x 288; the game reads 36-pixel frames from its top-left 324 x 144."},
        {"beetle twice the size", "Beetle.bmp", Bmp(64, 64), true,
         "the game reads 8-pixel frames from its top-left 32 x 32"},
        {"empty tile sheet", "Tiles.bmp", "", false, "cannot load Tiles.bmp: the file is empty"},
        {"a tile sheet of 20 bytes", "Tiles.bmp", Bmp(324, 144).substr(0, 20), false,
         "cannot load Tiles.bmp: the file has 20 bytes, fewer than a BMP picture's header"},
        {"half-size cursor", "Cursor.bmp", Bmp(36, 72), false,
         "the picture is 36 x 72 pixels, the game needs at least 36 x 144"},
        {"beetle a pixel narrow", "Beetle.bmp", Bmp(31, 32), false, "needs at least 32 x 32"},
        {"gauge without room for its bar", "Gauge.bmp", Bmp(12, 51), false,
         "needs at least 13 x 51"},
        {"gauge just holding its bar", "Gauge.bmp", Bmp(13, 51), true, ""},
        {"lower strip a row short", "Border1.bmp", Bmp(320, 23), false, "needs at least 320 x 24"},
        {"right strip a row short", "Border2.bmp", Bmp(32, 215), false, "needs at least 32 x 216"},
        {"not a picture", "Pause.bmp", "this is not a picture, only some text", false,
         "File is not a Windows BMP file"},
        // A font that opens but cannot write the game's texts.
        {"font without glyph outlines", "arial.ttf", FontWithout("glyf"), false,
         "writes \"Start Game\" blank"},
        {"font without its maximum profile", "arial.ttf", FontWithout("maxp"), false,
         "has no glyph for 'S' of \"Start Game\""},
        // Sounds: the game starts silent for that effect, and says so.
        {"missing sound", "Rotate.wav", std::nullopt, true, "playing without it"},
        {"empty sound", "Points.wav", "", true, "playing without it: not a RIFF WAVE file"},
        {"366 bytes whose data chunk claims 4 GB", "Tunnel.wav",
         With32(Wav(8000, 322), 40, 0xf5f5f5c8), true,
         "its 'data' chunk claims 4126537160 bytes, the file has 366"},
        {"60 KB at 100 Hz, ten minutes long", "NewLevel.wav", Wav(100, 60000), true,
         "lasts longer than 30 seconds (60000 frames at 100 Hz)"},
        {"30 s at 8000 Hz", "Gameover.wav", Wav(8000, 240000), true, ""},
    };

    const Outcome normal = StartIn(DataWith("", std::nullopt));
    ASSERT_TRUE(normal.started) << normal.err;
    EXPECT_EQ(normal.err, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << ": " << c.what);
        const Outcome outcome = StartIn(DataWith(c.file, c.bytes));
        EXPECT_EQ(outcome.started, c.starts);
        EXPECT_LE(outcome.peakKb, normal.peakKb + MemoryBoundKb)
            << "peak " << outcome.peakKb << " KB, normal " << normal.peakKb << " KB";
        if (!*c.says) {
            EXPECT_EQ(outcome.err, "");
            continue;
        }
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
            << "one line: " << outcome.err;
        EXPECT_EQ(outcome.err.rfind("Crawlway: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.file), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    }
}

namespace
{

// What cannot be opened is told in the game's own words and the system's,
// the same on every SDL, so these cases run on classic SDL too.
class DataFileTest : public BadDataTest
{
  protected:
    // The game's data with `file` made by `make` instead.
    fs::path DataWithMade(const std::string& file, const std::function<void(const fs::path&)>& make,
                          bool copies = false)
    {
        const fs::path dir = DataWith(file, std::nullopt, copies);
        make(dir / file);
        return dir;
    }

    void ExpectOneLine(const Outcome& outcome, bool starts, const std::string& says)
    {
        EXPECT_EQ(outcome.started, starts);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
            << "one line: " << outcome.err;
        EXPECT_EQ(outcome.err.rfind("Crawlway: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(says), std::string::npos) << outcome.err;
    }
};

void MakeFifo(const fs::path& path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
}

void MakeDirectory(const fs::path& path)
{
    fs::create_directory(path);
}

void MakeLoop(const fs::path& path)
{
    fs::create_symlink(path.filename(), path);
}

void MakeDanglingLink(const fs::path& path)
{
    fs::create_symlink("nothing-here", path);
}

} // namespace

// A named pipe is never opened for reading the usual way, which would wait for
// a writer; start-up ends (the alarm in StartIn stops one that waits).
TEST_F(DataFileTest, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason)
{
    struct Case {
        const char* file;
        void (*make)(const fs::path&);
        bool starts;
        const char* says;
    };
    const char* const pipe = "it is a named pipe, not a regular file";
    const std::vector<Case> cases = {
        {"Tiles.bmp", MakeFifo, false, pipe},
        {"Rotate.wav", MakeFifo, true, pipe},
        {"arial.ttf", MakeFifo, false, pipe},
        {"Pause.bmp", MakeDirectory, false, "Is a directory"},
        {"Points.wav", MakeDirectory, true, "Is a directory"},
        {"arial.ttf", MakeDirectory, false, "Is a directory"},
        {"Tiles.bmp", MakeLoop, false, "Too many levels of symbolic links"},
        {"Beetle.bmp", MakeDanglingLink, false, "No such file or directory"},
        {"arial.ttf", [](const fs::path&) {}, false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << ": " << c.says);
        const Outcome outcome = StartIn(DataWithMade(c.file, c.make));
        ExpectOneLine(outcome, c.starts, std::string("Couldn't open ") + c.file + ": " + c.says);
        if (c.starts) {
            EXPECT_NE(outcome.err.find("playing without it"), std::string::npos) << outcome.err;
        }
    }
}

// Root reads a file whatever its permissions, so under root (as in CI) the
// game starts as an unprivileged player instead.
TEST_F(DataFileTest, AnUnreadableFileIsNamedWithPermissionDenied)
{
    std::optional<Player> player;
    if (geteuid() == 0) {
        player = Player();
        if (!CanBecome(*player))
            GTEST_SKIP() << "running as root, which reads a file whatever its permissions, and "
                            "unable to become another user (a user namespace that maps root alone)";
    }
    const auto unreadable = [](const fs::path& path) {
        std::ofstream(path) << "unreadable";
        fs::permissions(path, fs::perms::none);
    };
    ExpectOneLine(StartIn(DataWithMade("Cursor.bmp", unreadable, true), player), false,
                  "Crawlway: cannot load Cursor.bmp: Couldn't open Cursor.bmp: Permission denied");
    ExpectOneLine(StartIn(DataWithMade("Tunnel.wav", unreadable, true), player), true,
                  "Crawlway: cannot load Tunnel.wav, playing without it: Couldn't open "
                  "Tunnel.wav: Permission denied");
}
