// The C library's random numbers, the game's own on every platform: the GNU C
// library's default generator, so that a seed lays out the same levels on a
// desktop, the handheld, a phone and in a browser (whose C library has a
// generator of its own), and with its state per thread, so that threads that
// replay runs side by side draw each their own numbers. Each word is the sum
// of the words 31 and 3 places before it, the first 34 seeded by a
// multiplicative generator, and the first 310 sums thrown away.
//
// <cstdlib> is not included: its declarations may carry an exception
// specification of the C library's that these definitions need not repeat.
#include <cstdint>

namespace
{

// The last 34 words in a ring; `next` is where the next word goes, which
// holds the word 34 places before it, so the words 31 and 3 places before it
// are 3 and 31 places on.
thread_local uint32_t words[34];
thread_local uint32_t next = 0;
thread_local bool seeded = false;

uint32_t Next()
{
    const uint32_t back31 = next + 3 < 34 ? next + 3 : next + 3 - 34;
    const uint32_t back3 = next + 31 < 34 ? next + 31 : next + 31 - 34;
    const uint32_t word = words[back31] + words[back3];
    words[next] = word;
    next = next + 1 < 34 ? next + 1 : 0;
    return word;
}

} // namespace

extern "C" {

void srand(unsigned seed)
{
    int32_t word = int32_t(seed ? seed : 1);
    words[0] = uint32_t(word);
    for (int i = 1; i < 31; ++i) {
        // 16807 x word modulo 2^31 - 1, without overflowing 32 bits.
        word = 16807 * (word % 127773) - 2836 * (word / 127773);
        if (word < 0)
            word += 2147483647;
        words[i] = uint32_t(word);
    }
    for (int i = 31; i < 34; ++i)
        words[i] = words[i - 31];
    next = 0;
    seeded = true;
    for (int i = 0; i < 310; ++i)
        Next();
}

int rand()
{
    // Unseeded, as the C library's: as if seeded with 1.
    if (!seeded)
        srand(1);
    return int(Next() >> 1);
}
}
