// The controls' table of the code against what the player reads: the
// README's controls table (which the manual page is made from), the
// browser page's key line, its keys and its on-screen buttons, and the key
// map the handheld port hands to the firmware's gptokeyb.
#include "platform/Controls.h"
#include "platform/Platform.h"
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::stringstream in(row.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) {
        const size_t first = cell.find_first_not_of(' ');
        const size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

// The rows of the first table under the heading, without its header and
// delimiter rows.
std::vector<std::string> TableUnder(const std::string& text, const std::string& heading)
{
    std::stringstream in(text);
    std::string line;
    std::vector<std::string> rows;
    bool under = false;
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) == 0) {
            if (!rows.empty())
                break;
            under = line == heading;
        } else if (under && line.rfind('|', 0) == 0) {
            rows.push_back(line);
        } else if (!rows.empty()) {
            break;
        }
    }
    if (rows.size() >= 2)
        rows.erase(rows.begin(), rows.begin() + 2);
    return rows;
}

std::string KeysOf(const Control& control)
{
    std::string keys;
    for (const KeyName& k : control.keys)
        if (k.key != SDLK_UNKNOWN)
            keys += (keys.empty() ? "" : ", ") + std::string(k.name);
    return keys;
}

// The browser's key code of a key, as the browser's SDL takes it.
int BrowserKeyCode(SDLKey key)
{
    switch (key) {
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_KP_ENTER:
        return 13;
    default:
        return key >= SDLK_a && key <= SDLK_z ? 'A' + (key - SDLK_a) : int(key);
    }
}

// gptokeyb's names of a pad's buttons, in the SDL layer's standard order.
const char* const GptkButtons[] = {"a",  "b",  "x",  "y",  "back", "guide", "start", "l3",
                                   "r3", "l1", "r1", "up", "down", "left",  "right"};

// The key a gptokeyb key name types, or SDLK_UNKNOWN for one no control uses.
SDLKey GptkKey(const std::string& name)
{
    static const std::pair<const char*, SDLKey> named[] = {
        {"up", SDLK_UP},        {"down", SDLK_DOWN},
        {"left", SDLK_LEFT},    {"right", SDLK_RIGHT},
        {"enter", SDLK_RETURN}, {"backspace", SDLK_BACKSPACE},
        {"esc", SDLK_ESCAPE},   {"numpadenter", SDLK_KP_ENTER},
        {"space", SDLK_SPACE}};
    for (const auto& n : named)
        if (name == n.first)
            return n.second;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return SDLKey(SDLK_a + (name[0] - 'a'));
    return SDLK_UNKNOWN;
}

} // namespace

TEST(Controls, TheReadmesTableIsTheGames)
{
    const std::vector<std::string> rows =
        TableUnder(Read(CRAWLWAY_SOURCE_DIR "/README.md"), "## Controls");
    ASSERT_EQ(rows.size(), size_t(ControlCount)) << "rows of the table under ## Controls";
    for (int i = 0; i < ControlCount; ++i) {
        const Control& control = Controls[i];
        const std::vector<std::string> cells = Cells(rows[i]);
        ASSERT_EQ(cells.size(), 5u) << rows[i];
        const std::string button =
            std::string(control.name) + " (" + std::to_string(control.button) + ")";
        EXPECT_EQ(cells[0], button) << rows[i];
        EXPECT_EQ(cells[3], KeysOf(control)) << rows[i];
        EXPECT_EQ(cells[4], control.padName) << rows[i];
    }
}

TEST(Controls, ThePagesKeysAreTheGames)
{
    const std::string input = Read(CRAWLWAY_SOURCE_DIR "/web/input.js");
    const std::string page = Read(CRAWLWAY_SOURCE_DIR "/web/index.html");
    ASSERT_FALSE(input.empty());
    ASSERT_FALSE(page.empty());

    // The keys the page lets through to the game: those of the controls and
    // Escape, which pauses.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(input, match, std::regex(R"(gameKeyCodes = \[([0-9, ]*)\])")));
    std::set<int> passed, expected = {27};
    std::stringstream codes(match[1].str());
    for (std::string code; std::getline(codes, code, ',');)
        passed.insert(std::stoi(code));
    for (int i = 0; i < ControlCount; ++i)
        for (const KeyName& k : Controls[i].keys)
            if (k.key != SDLK_UNKNOWN)
                expected.insert(BrowserKeyCode(k.key));
    EXPECT_EQ(passed, expected);

    // Each key the key line names is one of them, by the README's name; the
    // page says Enter for Return and Esc for Escape.
    ASSERT_TRUE(std::regex_search(page, match, std::regex(R"(<p id="keys">([\s\S]*?)</p>)")));
    const std::string line = match[1];
    std::set<std::string> names = {"Enter", "Esc"};
    for (int i = 0; i < ControlCount; ++i)
        for (const KeyName& k : Controls[i].keys)
            if (k.key != SDLK_UNKNOWN)
                names.insert(k.name);
    const std::regex kbd("<kbd>([^<]*)</kbd>");
    int named = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kbd);
         it != std::sregex_iterator(); ++it, ++named)
        EXPECT_TRUE(names.count((*it)[1])) << (*it)[1] << " in the key line is no game key";
    EXPECT_GT(named, 0) << "no key in the key line";

    // The on-screen buttons press handheld buttons of the controls.
    std::set<int> buttons;
    for (int i = 0; i < ControlCount; ++i)
        buttons.insert(Controls[i].button);
    const std::regex onScreen(R"re(data-button="([0-9]+)")re");
    int shown = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), onScreen);
         it != std::sregex_iterator(); ++it, ++shown)
        EXPECT_TRUE(buttons.count(std::stoi((*it)[1]))) << "data-button " << (*it)[1];
    EXPECT_GT(shown, 0) << "no on-screen button";
}

// Each handheld button appears once, and no pad's button stands for two.
TEST(Controls, EachButtonAndPadButtonOnce)
{
    std::set<int> buttons, sdlPads, browserPads;
    for (int i = 0; i < ControlCount; ++i) {
        EXPECT_TRUE(buttons.insert(Controls[i].button).second) << Controls[i].name;
        EXPECT_TRUE(sdlPads.insert(Controls[i].sdlPad).second) << Controls[i].name;
        EXPECT_TRUE(browserPads.insert(Controls[i].browserPad).second) << Controls[i].name;
        EXPECT_LT(Controls[i].button, int(ButtonCount));
    }
}

// The port's gptokeyb map: each pad button of a control types one of that
// control's keys, each direction of the left stick too where the table says
// the stick stands for it, and no line maps anything else.
TEST(Controls, ThePortsKeyMapIsTheGames)
{
    std::stringstream in(Read(CRAWLWAY_SOURCE_DIR "/packaging/port/crawlway.gptk"));
    std::map<std::string, std::string> map;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(' ') == std::string::npos)
            continue;
        std::smatch match;
        ASSERT_TRUE(
            std::regex_match(line, match, std::regex(R"( *([a-z0-9_]+) *= *([a-z0-9_]+) *)")))
            << "not a line of a key map: " << line;
        EXPECT_TRUE(map.emplace(match[1], match[2]).second) << match[1] << " mapped twice";
    }
    std::map<std::string, int> expected; // gptokeyb's button name: the handheld's button
    for (int i = 0; i < ControlCount; ++i) {
        const Control& control = Controls[i];
        ASSERT_GE(control.sdlPad, 0);
        ASSERT_LT(size_t(control.sdlPad), std::size(GptkButtons));
        const std::string button = GptkButtons[control.sdlPad];
        expected[button] = control.button;
        if (std::string(control.padName).find("left stick") != std::string::npos)
            expected["left_analog_" + button] = control.button;
    }
    for (const auto& [button, handheld] : expected) {
        if (!map.count(button)) {
            ADD_FAILURE() << button << " is not in the key map";
            continue;
        }
        EXPECT_EQ(ButtonForKey(GptkKey(map[button])), handheld)
            << button << " = " << map[button] << " types no key of button " << handheld;
    }
    for (const auto& line : map)
        EXPECT_TRUE(expected.count(line.first)) << line.first << " is no control's pad button";
}
