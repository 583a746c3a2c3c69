// Reading a post's body and quoting strings for answers.
#include "board/Json.h"
#include "run/Text.h"
#include <cstdint>
#include <cstdio>

namespace
{

// A cursor over the text; every read stops at its end.
struct Cursor {
    const std::string& text;
    size_t at = 0;

    void SkipSpace()
    {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
};

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | code >> 6);
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | code >> 12);
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | code >> 18);
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

bool ReadHex4(Cursor& c, uint32_t& value)
{
    if (c.text.size() - c.at < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigit(c.text[c.at++]);
        if (digit < 0)
            return false;
        value = value * 16 + uint32_t(digit);
    }
    return true;
}

// A string, its opening quote already taken.
bool ReadString(Cursor& c, std::string& out)
{
    while (c.at < c.text.size()) {
        const unsigned char ch = (unsigned char)c.text[c.at++];
        if (ch == '"')
            return true;
        if (ch < 0x20)
            return false;
        if (ch != '\\') {
            out += char(ch);
            continue;
        }
        if (c.at >= c.text.size())
            return false;
        const char escape = c.text[c.at++];
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out += escape;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            uint32_t code = 0;
            if (!ReadHex4(c, code))
                return false;
            // A surrogate pair makes one character; a lone half is refused.
            if (code >= 0xdc00 && code <= 0xdfff)
                return false;
            if (code >= 0xd800 && code <= 0xdbff) {
                uint32_t low = 0;
                if (c.text.compare(c.at, 2, "\\u") != 0)
                    return false;
                c.at += 2;
                if (!ReadHex4(c, low) || low < 0xdc00 || low > 0xdfff)
                    return false;
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            }
            AppendUtf8(out, code);
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

} // namespace

bool ReadJsonStrings(const std::string& text, std::map<std::string, std::string>& members,
                     std::string& error)
{
    members.clear();
    error = "The request's body is not a JSON object of strings.";
    Cursor c{text};
    if (!c.Take('{'))
        return false;
    if (!c.Take('}')) {
        do {
            std::string name, value;
            if (!c.Take('"') || !ReadString(c, name) || !c.Take(':') || !c.Take('"') ||
                !ReadString(c, value))
                return false;
            if (!members.emplace(name, value).second) {
                error = "The request's body names a member twice.";
                return false;
            }
        } while (c.Take(','));
        if (!c.Take('}'))
            return false;
    }
    c.SkipSpace();
    if (c.at != text.size())
        return false;
    error.clear();
    return true;
}

std::string JsonQuote(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = (unsigned char)text[i];
        // U+2028 and U+2029 end a line in a script.
        if (ch == 0xe2 && i + 2 < text.size() && (unsigned char)text[i + 1] == 0x80 &&
            ((unsigned char)text[i + 2] == 0xa8 || (unsigned char)text[i + 2] == 0xa9)) {
            out += (unsigned char)text[i + 2] == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20 || ch == '<' || ch == '>' || ch == '&' || ch == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}
