// Loading of the game's sounds, bounded before the mixer allocates anything.
#include "app/LoadSound.h"
#include "gfx/LittleEndian.h"
#include "platform/Platform.h"
#include <cstdint>
#include <cstring>

namespace
{

// The SDL layer allocates each chunk at the length its header claims, and the
// mixer the whole sound converted to 22050 Hz, before a sample is read; so the
// chunks are walked first. False, with the mixer's error set, for anything but
// a WAVE file whose chunks fit in the file and whose sound is short enough.
// The stream is left at its start.
bool HeaderFits(SDL_RWops* stream)
{
    const int64_t fileSize = SDL_RWseek(stream, 0, RW_SEEK_END);
    Uint8 riff[12] = {};
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (SDL_RWread(stream, riff, 1, sizeof riff) != sizeof riff || memcmp(riff, "RIFF", 4) != 0 ||
        memcmp(riff + 8, "WAVE", 4) != 0) {
        Mix_SetError("not a RIFF WAVE file");
        return false;
    }
    // Format fields: channels, frames per second, bits per sample.
    uint32_t channels = 0, rate = 0, bits = 0;
    bool format = false;
    for (int64_t at = sizeof riff; at + 8 <= fileSize;) {
        Uint8 header[8];
        SDL_RWseek(stream, at, RW_SEEK_SET);
        if (SDL_RWread(stream, header, 1, sizeof header) != sizeof header)
            break;
        const uint32_t length = Read32(header + 4);
        if (at + 8 + int64_t(length) > fileSize) {
            Mix_SetError("its '%.4s' chunk claims %lu bytes, the file has %lld", header,
                         (unsigned long)length, (long long)fileSize);
            return false;
        }
        if (memcmp(header, "fmt ", 4) == 0 && length >= 16) {
            Uint8 fields[16];
            if (SDL_RWread(stream, fields, 1, sizeof fields) != sizeof fields)
                break;
            channels = Read16(fields + 2);
            rate = Read32(fields + 4);
            bits = Read16(fields + 14);
            format = true;
        } else if (memcmp(header, "data", 4) == 0 && format) {
            // At most this many frames: no encoding the SDL layer reads packs a
            // sample into fewer than 4 bits.
            const int64_t frames =
                int64_t(length) * 8 / ((bits < 4 ? 4 : bits) * (channels ? channels : 1));
            if (rate == 0 || frames > int64_t(rate) * SoundSecondsLimit) {
                Mix_SetError("it lasts longer than %d seconds (%lld frames at %lu Hz)",
                             SoundSecondsLimit, (long long)frames, (unsigned long)rate);
                return false;
            }
            break;
        }
        // Chunks are padded to an even length.
        at += 8 + int64_t(length) + (length & 1);
    }
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    return true;
}

} // namespace

Mix_Chunk* LoadSound(const char* fileName)
{
    SDL_RWops* stream = PlatformOpenDataFile(fileName);
    if (!stream)
        return nullptr;
    if (!HeaderFits(stream)) {
        SDL_RWclose(stream);
        return nullptr;
    }
    // The mixer closes the stream.
    return Mix_LoadWAV_RW(stream, 1);
}
