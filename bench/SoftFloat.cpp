// Counts the calls of the ARM EABI's soft-float helpers made by the game's
// own code (the program is linked with --wrap for each). Without a
// floating-point unit every single-precision step of the beetle is such a
// call. The helpers take and return floats in core registers, so the words
// pass through unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{

struct Helper {
    const char* name;
    long calls;
};

Helper helpers[] = {
    {"fadd", 0},   {"fsub", 0},   {"fmul", 0},   {"fdiv", 0}, {"f2iz", 0}, {"i2f", 0},
    {"fcmplt", 0}, {"fcmpgt", 0}, {"fcmpeq", 0}, {"dadd", 0}, {"dsub", 0}, {"dmul", 0},
    {"ddiv", 0},   {"f2d", 0},    {"d2f", 0},    {"d2iz", 0}, {"i2d", 0},
};

} // namespace

#define COUNTED(index, name, Result, ...)                                                          \
    extern "C" Result __real___aeabi_##name(__VA_ARGS__);                                          \
    extern "C" Result __wrap___aeabi_##name(__VA_ARGS__)
#define FORWARD(index, name, ...)                                                                  \
    {                                                                                              \
        ++helpers[index].calls;                                                                    \
        return __real___aeabi_##name(__VA_ARGS__);                                                 \
    }

using F = uint32_t;
using D = uint64_t;

COUNTED(0, fadd, F, F a, F b)
FORWARD(0, fadd, a, b)
COUNTED(1, fsub, F, F a, F b) FORWARD(1, fsub, a, b) COUNTED(2, fmul, F, F a, F b)
    FORWARD(2, fmul, a, b) COUNTED(3, fdiv, F, F a, F b) FORWARD(3, fdiv, a, b)
        COUNTED(4, f2iz, int, F a) FORWARD(4, f2iz, a) COUNTED(5, i2f, F, int a) FORWARD(5, i2f, a)
            COUNTED(6, fcmplt, int, F a, F b) FORWARD(6, fcmplt, a, b)
                COUNTED(7, fcmpgt, int, F a, F b) FORWARD(7, fcmpgt, a, b)
                    COUNTED(8, fcmpeq, int, F a, F b) FORWARD(8, fcmpeq, a, b)
                        COUNTED(9, dadd, D, D a, D b) FORWARD(9, dadd, a, b)
                            COUNTED(10, dsub, D, D a, D b) FORWARD(10, dsub, a, b)
                                COUNTED(11, dmul, D, D a, D b) FORWARD(11, dmul, a, b)
                                    COUNTED(12, ddiv, D, D a, D b) FORWARD(12, ddiv, a, b)
                                        COUNTED(13, f2d, D, F a) FORWARD(13, f2d, a)
                                            COUNTED(14, d2f, F, D a) FORWARD(14, d2f, a)
                                                COUNTED(15, d2iz, int, D a) FORWARD(15, d2iz, a)
                                                    COUNTED(16, i2d, D, int a) FORWARD(16, i2d, a)

                                                        void ResetSoftFloatCounts()
{
    for (Helper& helper : helpers)
        helper.calls = 0;
}

// Integer arithmetic only: a division in floating point here would be
// counted itself.
void PrintSoftFloatCounts(long frames)
{
    Helper seen[sizeof helpers / sizeof helpers[0]];
    long total = 0;
    for (size_t i = 0; i < sizeof helpers / sizeof helpers[0]; ++i) {
        seen[i] = helpers[i];
        total += seen[i].calls;
    }
    for (const Helper& helper : seen) {
        const long hundredths = helper.calls * 100 / frames;
        if (helper.calls)
            printf("__aeabi_%s: %ld calls, %ld.%02ld per frame\n", helper.name, helper.calls,
                   hundredths / 100, hundredths % 100);
    }
    const long hundredths = total * 100 / frames;
    printf("soft-float calls: %ld, %ld.%02ld per frame\n", total, hundredths / 100,
           hundredths % 100);
}
