// Checking a name character by character, as UTF-8 decodes it.
#include "board/Name.h"
#include "run/Text.h"
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{

// Characters that show nothing, or change what others show: controls,
// format characters (among them every direction mark, embedding, override
// and isolate), line and paragraph separators, private use, tags and
// non-characters.
bool Hidden(uint32_t c)
{
    struct Range {
        uint32_t first, last;
    };
    static const Range ranges[] = {
        {0x0000, 0x001f},   {0x007f, 0x009f},    {0x00ad, 0x00ad},   {0x034f, 0x034f},
        {0x0600, 0x0605},   {0x061c, 0x061c},    {0x06dd, 0x06dd},   {0x070f, 0x070f},
        {0x115f, 0x1160},   {0x17b4, 0x17b5},    {0x180b, 0x180f},   {0x200b, 0x200f},
        {0x2028, 0x202e},   {0x2060, 0x206f},    {0x3164, 0x3164},   {0xd800, 0xf8ff},
        {0xfdd0, 0xfdef},   {0xfe00, 0xfe0f},    {0xfeff, 0xfeff},   {0xffa0, 0xffa0},
        {0xfff0, 0xfffb},   {0x110bd, 0x110bd},  {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
        {0xe0000, 0xe0fff}, {0xf0000, 0x10ffff},
    };
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return (c & 0xfffe) == 0xfffe;
}

} // namespace

const char* NameProblem(const std::string& name)
{
    size_t count = 0;
    bool onlySpaces = true;
    for (size_t at = 0; at < name.size();) {
        uint32_t code = 0;
        if (!NextUtf8(name, at, code))
            return "The name is not valid UTF-8.";
        if (Hidden(code))
            return "The name holds a control, invisible or direction-changing character.";
        onlySpaces = onlySpaces && (code == ' ' || code == 0xa0 || code == 0x3000 ||
                                    (code >= 0x2000 && code <= 0x200a));
        ++count;
    }
    if (count == 0 || onlySpaces)
        return "The name is empty.";
    if (count > NameLimit)
        return "The name is longer than 16 characters.";
    return nullptr;
}

std::string FoldName(const std::string& name)
{
    return AsciiLower(name);
}

bool ReadRefusedNames(const std::string& path, std::set<std::string>& names, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the refused names in " + path + ": " + strerror(errno);
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            names.insert(FoldName(line));
    }
    return true;
}
