// Numbers as the BMP and WAV headers store them: little-endian, read byte by
// byte so that the machine's own order does not matter.
#pragma once

#include <SDL.h>
#include <cstdint>

inline uint32_t Read16(const Uint8* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

inline uint32_t Read32(const Uint8* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}
