// Small jobs on text that reading a run and the board share: trimming, ASCII
// lower case, hexadecimal digits and strict UTF-8 decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `text` without the spaces and tabs at either end.
std::string Trim(const std::string& text);
// `text` with A-Z made a-z and every other byte as it was.
std::string AsciiLower(std::string text);
// The value of a hexadecimal digit of either case, or -1.
int HexDigit(char c);
// `count` bytes as lower-case hexadecimal, two digits a byte.
std::string HexText(const uint8_t* bytes, size_t count);

// The UTF-8 character that starts at `at`, strictly: no overlong form, no
// surrogate, nothing past U+10FFFF. `byte(i)` gives the byte at i, or -1
// where there is none; a character's bytes are `width` apart (3 where each
// is written as an address's "%XX"). False for a malformed sequence;
// otherwise `code` is the character and `next` where the next one starts.
template <typename ByteAt>
bool DecodeUtf8(const ByteAt& byte, size_t at, size_t width, uint32_t& code, size_t& next)
{
    const int lead = byte(at);
    int more = 0;
    uint32_t least = 0;
    if (lead < 0)
        return false;
    if (lead < 0x80)
        code = uint32_t(lead);
    else if (lead >= 0xc2 && lead <= 0xdf)
        code = uint32_t(lead) & 0x1f, more = 1, least = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        code = uint32_t(lead) & 0x0f, more = 2, least = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        code = uint32_t(lead) & 0x07, more = 3, least = 0x10000;
    else
        return false;
    for (int i = 1; i <= more; ++i) {
        const int following = byte(at + size_t(i) * width);
        if (following < 0x80 || following > 0xbf)
            return false;
        code = code << 6 | uint32_t(following & 0x3f);
    }
    next = at + size_t(more + 1) * width;
    return code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

// The same over the bytes of `text`, moving `at` past the character.
bool NextUtf8(const std::string& text, size_t& at, uint32_t& code);
