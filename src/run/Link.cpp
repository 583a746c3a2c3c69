// Reading a run out of what a player hands the game: a link as it was
// pasted, or a file that holds one. Chat and mail deliver links wrapped over
// lines, quoted, with a full stop or a bracket after them, and a browser's
// address escapes a space as "%20": all of that is read past. What is read
// is only ever the run's own characters in their order; whether they make
// the run they claim to be is the verdict's to say.
#include "run/Link.h"
#include "run/Text.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

const char RunMarker[] = "#run=";

namespace
{

const size_t MarkerLength = sizeof RunMarker - 1;
const uint32_t NoCharacter = 0xffffffff; // a byte that starts no UTF-8 character

// One character of the text: where the next begins, and whether it was
// written as a browser escapes it ("%20").
struct Unit {
    uint32_t code;
    size_t next;
    bool escaped;
};

bool IsRunCharacter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// What wraps and quotes a link inside it: spaces and line breaks (a
// non-breaking space among them), and a mail's quote marks, which a browser's
// address keeps where the line breaks were.
bool IsLayout(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xa0 ||
           c == '>';
}

// What may close a link in a sentence, or open one (before a run's text alone).
bool IsClosing(uint32_t c)
{
    return (c > 0 && c < 0x80 && strchr(".,;:!?)]}\"'`>", int(c))) || c == 0x2019 || c == 0x201d;
}
bool IsOpening(uint32_t c)
{
    return (c > 0 && c < 0x80 && strchr("([{<\"'`", int(c))) || c == 0x2018 || c == 0x201c;
}

// The UTF-8 character at `at`, or NoCharacter for the one byte there.
template <typename ByteAt> Unit Utf8(const ByteAt& byte, size_t at, size_t width)
{
    Unit unit = {NoCharacter, at + width, false};
    if (!DecodeUtf8(byte, at, width, unit.code, unit.next))
        unit = {NoCharacter, at + width, false};
    return unit;
}

// A browser escapes in an address the spaces and quotes a link was pasted
// with; those escapes are read as what they stand for, and no other.
Unit ReadUnit(const std::string& text, size_t at)
{
    const auto raw = [&](size_t i) { return i < text.size() ? int(uint8_t(text[i])) : -1; };
    const auto escaped = [&](size_t i) {
        if (i + 2 >= text.size() || text[i] != '%')
            return -1;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    };
    if (text[at] == '%' && escaped(at) >= 0) {
        Unit unit = Utf8(escaped, at, 3);
        unit.escaped = true;
        if (unit.code != NoCharacter &&
            (IsLayout(unit.code) || IsClosing(unit.code) || IsOpening(unit.code)))
            return unit;
    }
    return Utf8(raw, at, 1);
}

// The character's number, counted from 1 as a player counts them.
size_t Position(const std::string& text, size_t at)
{
    size_t characters = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i)
        characters += (uint8_t(text[i]) & 0xc0) != 0x80;
    return characters;
}

std::string CannotBePart(const std::string& text, size_t at)
{
    const Unit unit = ReadUnit(text, at);
    char shown[16];
    if (unit.code == NoCharacter)
        snprintf(shown, sizeof shown, "byte 0x%02X", unsigned(uint8_t(text[at])));
    else if (unit.code < 0x20 || unit.code == 0x7f)
        snprintf(shown, sizeof shown, "U+%04X", unsigned(unit.code));
    else
        snprintf(shown, sizeof shown, "'%s'", text.substr(at, unit.next - at).c_str());
    return "Character " + CountText(Position(text, at)) + ", " + shown +
           ", cannot be part of a run.";
}

// After the run, what a sentence or an address adds: closing marks, then the
// text's end, a space or line break, or a "&" and whatever parameters follow.
bool ProperTail(const std::string& text, size_t at)
{
    Unit unit{0, at, false};
    for (; at < text.size(); at = unit.next) {
        unit = ReadUnit(text, at);
        if (!IsClosing(unit.code))
            break;
    }
    return at >= text.size() || IsLayout(unit.code) || unit.code == '&';
}

// Where a text holds the marker, in any case of its letters.
std::vector<size_t> Markers(const std::string& text)
{
    std::vector<size_t> found;
    for (size_t at = 0; at + MarkerLength <= text.size(); ++at)
        if (strncasecmp(text.c_str() + at, RunMarker, MarkerLength) == 0)
            found.push_back(at);
    return found;
}

std::string TwoRuns(const std::string& text, size_t count, size_t first, size_t second)
{
    return "The text holds " +
           (count == 2 ? std::string("two runs,") : CountText(count) + " runs,") +
           (count == 2 ? " at characters " : " the first two at characters ") +
           CountText(Position(text, first)) + " and " + CountText(Position(text, second)) +
           "; a link holds one.";
}

} // namespace

std::string RunFragment(const CRun& run)
{
    return RunMarker + run.Encode();
}

bool RunLinkLengthAccepted(size_t characters, std::string& error)
{
    if (characters <= RunLinkLimit)
        return true;
    // A text that long holds a run longer than any, or is no link at all.
    error = "The run is longer than the " + CountText(RunTextLimit) + " characters a run may have.";
    return false;
}

bool ReadRunLink(const std::string& text, CRun& run, std::string& error)
{
    run = CRun();
    const auto fail = [&](const std::string& sentence) {
        run = CRun();
        error = sentence;
        return false;
    };
    if (!RunLinkLengthAccepted(text.size(), error))
        return false;
    const std::vector<size_t> markers = Markers(text);
    if (markers.size() > 1)
        return fail(TwoRuns(text, markers.size(), markers[0], markers[1]));
    const bool marked = markers.size() == 1;
    if (marked && text.compare(markers[0], MarkerLength, RunMarker) != 0)
        return fail("The link's letters have changed case.");

    // The run's characters, with where each was and whether the text wrapped
    // or spaced before it, up to the first character that is neither.
    std::string characters;
    std::vector<size_t> where;
    std::vector<bool> spacedBefore;
    bool spaced = false;
    size_t at = marked ? markers[0] + MarkerLength : 0;
    while (at < text.size()) {
        const Unit unit = ReadUnit(text, at);
        if (IsRunCharacter(unit.code) && !unit.escaped) {
            characters += char(unit.code);
            where.push_back(at);
            spacedBefore.push_back(spaced);
            spaced = false;
        } else if (IsLayout(unit.code) || (characters.empty() && IsOpening(unit.code))) {
            spaced = true;
        } else {
            break;
        }
        at = unit.next;
    }
    // Without a marker, only a text that is a run's alone holds one.
    if (characters.empty())
        return fail(marked && at < text.size() ? CannotBePart(text, at) : "The text holds no run.");

    // A run is read from as many characters as a run may have; what follows
    // them is only read for the sentence about a run that long.
    size_t length = 0;
    std::string refusal;
    const bool head = characters.size() > RunTextLimit;
    const bool decoded =
        DecodeRunFrom(head ? characters.substr(0, RunTextLimit) : characters, run, length, refusal);
    if (!decoded && head)
        DecodeRunFrom(characters, run, length, refusal);
    if (!decoded) {
        if (at < text.size() && !ProperTail(text, at))
            return fail(marked ? CannotBePart(text, at) : "The text holds no run.");
        // Words in one case are far likelier than a run's text alone whose
        // letters changed.
        if (!marked && refusal == "The link's letters have changed case.")
            return fail("The text holds no run.");
        return fail(refusal);
    }
    // A run's bytes say where it ends, so a run ends where its own characters
    // do, never inside a piece of another: text after it on the next line is
    // read past, and a run glued to more characters is refused. Pieces of one
    // run are joined only where the run's bytes ask for more.
    if (length < characters.size()) {
        if (!spacedBefore[length])
            return fail("The run is damaged: it goes on after its end, at character " +
                        CountText(Position(text, where[length])) + ".");
        CRun other;
        size_t otherLength = 0;
        if (DecodeRunFrom(characters.substr(length), other, otherLength, refusal))
            return fail(TwoRuns(text, 2, marked ? markers[0] : where[0], where[length]));
    }
    return true;
}

bool ReadRunArgument(const char* argument, CRun& run, std::string& error)
{
    struct stat status;
    const bool named = stat(argument, &status) == 0;
    if (!Markers(argument).empty() || !named) {
        if (ReadRunLink(argument, run, error))
            return true;
        if (!named && error == "The text holds no run.")
            error = std::string("There is no file named ") + argument +
                    ", and the name is not a link to a run.";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::string(argument) + " is not a file a run can be read from.";
        return false;
    }
    FILE* file = fopen(argument, "rb");
    if (!file) {
        error = std::string("Cannot open ") + argument + ": " + strerror(errno) + ".";
        return false;
    }
    // One byte more than a link may have, to tell a file that is too long
    // without reading more of it.
    std::string text(RunLinkLimit + 1, '\0');
    const size_t length = fread(&text[0], 1, text.size(), file);
    fclose(file);
    text.resize(length);
    return ReadRunLink(text, run, error);
}
