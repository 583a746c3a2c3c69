// Checking and comparing names with ICU: its character properties, its
// normalizer and its confusable skeletons, never a table of our own.
#include "board/Name.h"
#include "run/Text.h"
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

namespace
{

// The name as UTF-16; false when it is not well-formed UTF-8 (ICU then
// puts U+FFFD in, which a check below would not see).
bool FromUtf8(const std::string& text, icu::UnicodeString& out)
{
    out = icu::UnicodeString::fromUTF8(text);
    std::string back;
    out.toUTF8String(back);
    return back == text;
}

// Shows nothing, or only space: a blank name passes no reader's eye.
bool Blank(UChar32 c)
{
    return u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           c == 0x2800; // BRAILLE PATTERN BLANK, a symbol that shows no dot
}

// The one checker, made once: ICU's checkers may be used from several
// threads as long as none changes it.
const USpoofChecker* Checker()
{
    static USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return checker;
}

} // namespace

std::string TrimName(const std::string& name)
{
    icu::UnicodeString text;
    if (!FromUtf8(name, text))
        return name;
    int32_t start = 0, end = text.length();
    // Spaces only: a control that counts as white space (a tab, U+0085) is
    // refused, not trimmed.
    while (start < end && u_charType(text.char32At(start)) == U_SPACE_SEPARATOR)
        start = text.moveIndex32(start, 1);
    while (end > start && u_charType(text.char32At(text.moveIndex32(end, -1))) == U_SPACE_SEPARATOR)
        end = text.moveIndex32(end, -1);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString composed;
    if (U_SUCCESS(status))
        composed = nfc->normalize(text.tempSubStringBetween(start, end), status);
    std::string out;
    (U_SUCCESS(status) ? composed : text.tempSubStringBetween(start, end)).toUTF8String(out);
    return out;
}

const char* NameProblem(const std::string& name)
{
    icu::UnicodeString text;
    if (!FromUtf8(name, text))
        return "The name is not valid UTF-8.";
    int32_t count = 0, marks = 0;
    bool shows = false;
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1), ++count) {
        const UChar32 c = text.char32At(at);
        const int8_t kind = u_charType(c);
        if (kind == U_CONTROL_CHAR || kind == U_FORMAT_CHAR || kind == U_LINE_SEPARATOR ||
            kind == U_PARAGRAPH_SEPARATOR || kind == U_PRIVATE_USE_CHAR || kind == U_SURROGATE ||
            kind == U_UNASSIGNED || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
            u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT) || c == 0x2800)
            return "The name holds a control, invisible or direction-changing character.";
        if (u_isUWhiteSpace(c) && c != ' ')
            return "The name holds a space other than the plain one.";
        const bool mark = U_GET_GC_MASK(c) & U_GC_M_MASK;
        marks = mark ? marks + 1 : 0;
        // Two marks on one letter are in use (Vietnamese); more stack up
        // over the lines around.
        if (marks > 2 || (mark && at == 0))
            return "The name stacks marks that do not belong to a letter.";
        shows = shows || (!mark && !Blank(c));
    }
    if (count == 0 || !shows)
        return "The name is empty.";
    if (size_t(count) > NameLimit)
        return "The name is longer than 16 characters.";
    return nullptr;
}

std::string FoldName(const std::string& name)
{
    icu::UnicodeString text;
    FromUtf8(name, text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::UnicodeString folded = U_SUCCESS(status) ? fold->normalize(text, status) : text;
    UChar skeleton[256];
    int32_t length = 0;
    if (U_SUCCESS(status) && Checker())
        length = uspoof_getSkeleton(Checker(), 0, folded.getBuffer(), folded.length(), skeleton,
                                    int32_t(sizeof skeleton / sizeof skeleton[0]), &status);
    std::string out;
    if (U_SUCCESS(status))
        icu::UnicodeString(skeleton, length).toUTF8String(out);
    else
        folded.toUTF8String(out); // a name past the buffer's room: never one the board takes
    return out;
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
            names.insert(FoldName(TrimName(line)));
    }
    return true;
}
