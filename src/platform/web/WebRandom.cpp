// The C library's random numbers in the browser, made as the desktop's GNU C
// library makes them: Emscripten's C library has a generator of its own, and
// with it the same seed would lay out other levels than on the desktop.
// This is the GNU library's default generator: each word the sum of the
// words 31 and 3 places before it, the first 34 seeded by a multiplicative
// generator, and the first 310 sums thrown away.
#include <cstdint>
#include <cstdlib>

namespace
{

uint32_t words[34]; // the last 34 words, word k at k % 34
long count = 0;     // words made so far

uint32_t Next()
{
    const uint32_t word = words[(count - 31) % 34] + words[(count - 3) % 34];
    words[count % 34] = word;
    ++count;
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
    count = 34;
    for (int i = 0; i < 310; ++i)
        Next();
}

int rand()
{
    if (count == 0)
        srand(1);
    return int(Next() >> 1);
}
}
