// The small text jobs that reading a run and the board share.
#include "run/Text.h"
#include <gtest/gtest.h>

TEST(Text, DecodesUtf8Strictly)
{
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
        uint32_t code;
        size_t length;
    } cases[] = {
        {"ASCII", "a", true, 'a', 1},
        {"two bytes", "\xc3\xa9", true, 0xe9, 2},
        {"three bytes", "\xe2\x80\x99", true, 0x2019, 3},
        {"four bytes", "\xf0\x9f\x90\x9e", true, 0x1f41e, 4},
        {"the last character", "\xf4\x8f\xbf\xbf", true, 0x10ffff, 4},
        {"a lone continuation byte", "\x80", false, 0, 0},
        {"an overlong two-byte form", "\xc1\xbf", false, 0, 0},
        {"an overlong three-byte form", "\xe0\x80\xaf", false, 0, 0},
        {"an overlong four-byte form", "\xf0\x80\x80\xaf", false, 0, 0},
        {"a surrogate", "\xed\xa0\x80", false, 0, 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, 0, 0},
        {"a lead byte no character has", "\xf5\x80\x80\x80", false, 0, 0},
        {"a cut-off character", "\xe2\x80", false, 0, 0},
        {"a character cut by ASCII",
         "\xe2"
         "a\x99",
         false, 0, 0},
    };
    for (const auto& c : cases) {
        size_t at = 0;
        uint32_t code = 0;
        EXPECT_EQ(NextUtf8(c.bytes, at, code), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(code, c.code) << c.name;
            EXPECT_EQ(at, c.length) << c.name;
        }
    }
}

// A character written as an address escapes it, "%E2%80%99", its bytes
// three apart.
TEST(Text, DecodesUtf8WhoseBytesAreSpread)
{
    const std::string text = "%E2%80%99!";
    const auto escaped = [&](size_t i) {
        if (i + 2 >= text.size() || text[i] != '%')
            return -1;
        return HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]);
    };
    uint32_t code = 0;
    size_t next = 0;
    ASSERT_TRUE(DecodeUtf8(escaped, 0, 3, code, next));
    EXPECT_EQ(code, 0x2019u);
    EXPECT_EQ(next, 9u);
}

TEST(Text, TrimsLowersAndWritesHex)
{
    EXPECT_EQ(Trim(" \t keep-alive \t"), "keep-alive");
    EXPECT_EQ(Trim("a b"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(AsciiLower("Content-Type: ÄB"), "content-type: Äb");
    const struct {
        char digit;
        int value;
    } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1}, {':', -1}};
    for (const auto& d : digits)
        EXPECT_EQ(HexDigit(d.digit), d.value) << d.digit;
    const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(HexText(bytes, sizeof bytes), "000fa5ff");
}
