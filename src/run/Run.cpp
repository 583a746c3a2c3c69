// A run's link text: a few bytes of header, each press and release as the
// frames since the one before and one byte, the level ends and the claimed
// result, all written as URL-safe base64 so that the run fits in a link's
// fragment, which no server sees.
#include "run/Run.h"
#include "gfx/Grid.h"
#include "platform/Platform.h"
#include "playfield/Level.h"

namespace
{

const uint8_t FormatVersion = 1;
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A press and a release of the same button before the same frame, the most
// common pair by far (a tap, or a key struck), is one item.
enum ItemKind { ItemPress, ItemRelease, ItemHold, ItemPause, ItemTap, ItemKinds };

void PutNumber(std::string& bytes, uint64_t value)
{
    // Seven bits a byte, the high bit set on all but the last.
    while (value >= 0x80) {
        bytes += char(0x80 | (value & 0x7f));
        value >>= 7;
    }
    bytes += char(value);
}

struct Reader {
    const std::string& bytes;
    size_t at = 0;
    bool shortened = false;

    uint8_t Byte()
    {
        if (at >= bytes.size()) {
            shortened = true;
            return 0;
        }
        return uint8_t(bytes[at++]);
    }
    // At most 64 bits; a longer number reads as more than any limit.
    uint64_t Number()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t byte = Byte();
            value |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return UINT64_MAX;
    }
};

std::string ToBase64(const std::string& bytes)
{
    std::string text;
    uint32_t bits = 0;
    int count = 0;
    for (const char byte : bytes) {
        bits = bits << 8 | uint8_t(byte);
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += Alphabet[bits >> count & 63];
        }
    }
    if (count > 0)
        text += Alphabet[bits << (6 - count) & 63];
    return text;
}

bool FromBase64(const std::string& text, std::string& bytes)
{
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-')
            value = 62;
        else if (c == '_')
            value = 63;
        else
            return false;
        bits = (bits << 6 | uint32_t(value)) & 0xffffff;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += char(bits >> count & 0xff);
        }
    }
    return true;
}

// A run's text has letters of both cases; one long enough to be a run with
// letters of one case only has been through something that changed them.
bool OneCase(const std::string& text)
{
    bool upper = false, lower = false;
    for (const char c : text) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
    }
    return text.size() >= 20 && upper != lower;
}

// Formats up to this one may yet come; a first byte beyond it was never
// written by any game, so the text is not a run at all.
const uint8_t LastFormat = 15;

} // namespace

std::string CountText(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

uint32_t FieldHash(const CLevel& level)
{
    uint32_t hash = 2166136261u;
    for (int col = 0; col < GridColumns; ++col)
        for (int row = 0; row < GridRows; ++row) {
            const Cell& cell = level.m_cells[col][row];
            hash = (hash ^ (cell.rotation | cell.kind << 2 | cell.state << 6)) * 16777619u;
        }
    return hash;
}

std::string CRun::Encode() const
{
    std::string bytes;
    bytes += char(FormatVersion);
    PutNumber(bytes, RulesVersion);
    PutNumber(bytes, m_seed);
    PutNumber(bytes, m_draws);
    bytes += char(m_cursorCol * GridRows + m_cursorRow);
    PutNumber(bytes, m_held);
    std::string items;
    size_t count = 0;
    uint32_t frame = 0;
    for (size_t i = 0; i < m_events.size(); ++i, ++count) {
        const RunEvent& event = m_events[i];
        const ItemKind kinds[] = {ItemPress, ItemRelease, ItemHold, ItemPause};
        int kind = kinds[event.kind];
        if (kind == ItemPress && i + 1 < m_events.size() && m_events[i + 1].kind == RunRelease &&
            m_events[i + 1].frame == event.frame && m_events[i + 1].button == event.button) {
            kind = ItemTap;
            ++i;
        }
        PutNumber(items, event.frame - frame);
        items += char(event.button * ItemKinds + kind);
        frame = event.frame;
    }
    PutNumber(bytes, count);
    bytes += items;
    PutNumber(bytes, m_levelEnds.size());
    frame = 0;
    for (const uint32_t end : m_levelEnds) {
        PutNumber(bytes, end - frame);
        frame = end;
    }
    PutNumber(bytes, m_claim.frames);
    PutNumber(bytes, m_claim.levelsWon);
    PutNumber(bytes, m_claim.score);
    for (int i = 0; i < 4; ++i)
        bytes += char(m_claim.fieldHash >> 8 * i & 0xff);
    return ToBase64(bytes);
}

bool CRun::Decode(const std::string& text, std::string& error)
{
    size_t length = 0;
    if (!DecodeRunFrom(text, *this, length, error))
        return false;
    if (length != text.size()) {
        *this = CRun();
        error = "The run is damaged: it goes on after its end.";
        return false;
    }
    return true;
}

bool DecodeRunFrom(const std::string& text, CRun& run, size_t& length, std::string& error)
{
    run = CRun();
    length = 0;
    const auto fail = [&](const std::string& sentence) {
        run = CRun();
        error = text.size() <= RunTextLimit && OneCase(text)
                    ? "The link's letters have changed case."
                    : sentence;
        return false;
    };
    if (text.empty())
        return fail("The text holds no run.");
    if (text.size() > RunTextLimit)
        // Said without a count: a run read from a file is read only so far.
        return fail("The run is longer than the " + CountText(RunTextLimit) +
                    " characters a run may have.");
    std::string bytes;
    if (!FromBase64(text, bytes))
        return fail("The run is damaged: it holds characters that no run has.");
    Reader in{bytes};
    const uint8_t format = in.Byte();
    if (in.shortened)
        return fail("The run is cut short.");
    if (format > LastFormat)
        return fail("The text holds no run.");
    if (format != FormatVersion)
        return fail("The run is in format " + std::to_string(format) + "; this game reads format " +
                    std::to_string(FormatVersion) + ".");
    const uint64_t rules = in.Number();
    if (!in.shortened && rules != RulesVersion)
        return fail("The run was played by another version of the rules (" + std::to_string(rules) +
                    "); this game plays version " + std::to_string(RulesVersion) + ".");
    const uint64_t seed = in.Number();
    run.m_draws = in.Number();
    const uint8_t cursor = in.Byte();
    const uint64_t held = in.Number();
    const uint64_t items = in.Number();
    if (in.shortened)
        return fail("The run is cut short.");
    if (seed > UINT32_MAX || held >= 1u << ButtonCount || cursor >= GridColumns * GridRows ||
        run.m_draws > RunDrawLimit)
        return fail("The run is damaged: its start is not one a game can have.");
    if (items > RunEventLimit)
        return fail("The run holds " + CountText(items) + " presses and releases, more than the " +
                    CountText(RunEventLimit) + " a run may have.");
    run.m_seed = uint32_t(seed);
    run.m_cursorCol = cursor / GridRows;
    run.m_cursorRow = cursor % GridRows;
    run.m_held = uint32_t(held);
    uint64_t frame = 0;
    for (uint64_t i = 0; i < items; ++i) {
        frame += in.Number();
        const uint8_t code = in.Byte();
        if (in.shortened)
            return fail("The run is cut short.");
        if (frame > RunFrameLimit)
            return fail("The run has a press at frame " + CountText(frame) + ", beyond the " +
                        CountText(RunFrameLimit) + " frames a run may have.");
        const int button = code / ItemKinds, kind = code % ItemKinds;
        if (button >= ButtonCount)
            return fail("The run presses button " + std::to_string(button) +
                        "; the handheld's buttons are numbered 0 to " +
                        std::to_string(ButtonCount - 1) + ".");
        if (kind == ItemPress || kind == ItemTap)
            run.m_events.push_back({uint32_t(frame), uint8_t(button), RunPress});
        if (kind == ItemHold)
            run.m_events.push_back({uint32_t(frame), uint8_t(button), RunHold});
        if (kind == ItemPause)
            run.m_events.push_back({uint32_t(frame), uint8_t(button), RunPause});
        if (kind == ItemRelease || kind == ItemTap)
            run.m_events.push_back({uint32_t(frame), uint8_t(button), RunRelease});
    }
    const uint64_t ends = in.Number();
    if (!in.shortened && ends > RunFrameLimit)
        return fail("The run is damaged: it claims more level ends than it has frames.");
    frame = 0;
    for (uint64_t i = 0; i < ends && !in.shortened; ++i) {
        frame += in.Number();
        if (frame > RunFrameLimit)
            return fail("The run is damaged: a level ends beyond the frames a run may have.");
        run.m_levelEnds.push_back(uint32_t(frame));
    }
    const uint64_t frames = in.Number(), won = in.Number(), score = in.Number();
    uint32_t hash = 0;
    for (int i = 0; i < 4; ++i)
        hash |= uint32_t(in.Byte()) << 8 * i;
    if (in.shortened)
        return fail("The run is cut short.");
    if (frames > RunFrameLimit)
        return fail("The run claims " + CountText(frames) + " frames, more than the " +
                    CountText(RunFrameLimit) + " a run may have.");
    if (won > ends || score > UINT32_MAX ||
        (!run.m_events.empty() && run.m_events.back().frame > frames) ||
        (!run.m_levelEnds.empty() && run.m_levelEnds.back() > frames))
        return fail("The run is damaged: what it claims does not fit what it holds.");
    run.m_claim.frames = uint32_t(frames);
    run.m_claim.levelsWon = uint32_t(won);
    run.m_claim.score = uint32_t(score);
    run.m_claim.fieldHash = hash;
    // The characters that hold the run's bytes, the last one's spare bits
    // included.
    length = (in.at * 8 + 5) / 6;
    return true;
}
