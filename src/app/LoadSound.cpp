// Loading of the game's sounds, bounded before the mixer allocates anything.
#include "app/LoadSound.h"
#include "gfx/LittleEndian.h"
#include "gfx/Reason.h"
#include "platform/Platform.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// WAV format tags. Extensible files name one of the others in their subformat.
const uint32_t TagPcm = 1, TagMsAdpcm = 2, TagFloat = 3, TagALaw = 6, TagMuLaw = 7,
               TagImaAdpcm = 0x11, TagExtensible = 0xfffe;

const char* const AcceptedEncodings =
    "the game reads PCM of 8, 16, 24 or 32 bits, 32- or 64-bit floating point, mu-law, A-law, "
    "and IMA or Microsoft ADPCM";

struct Wave {
    uint32_t tag = 0, encoding = 0; // the encoding is the subformat's tag in an extensible file
    uint32_t channels = 0, rate = 0, blockAlign = 0, bits = 0, samplesPerBlock = 0;
    bool format = false, data = false;
    int64_t dataAt = 0, dataLength = 0;
};

// An ADPCM block starts with a header per channel, 4 bytes for IMA and 7 for
// Microsoft's, holding 1 and 2 samples; every byte after it holds two.
int64_t AdpcmFrames(const Wave& wave, int64_t bytes)
{
    const int64_t channels = wave.channels ? wave.channels : 1;
    const bool ima = wave.encoding == TagImaAdpcm;
    const int64_t header = (ima ? 4 : 7) * channels;
    return bytes < header ? 0 : (bytes - header) * 2 / channels + (ima ? 1 : 2);
}

bool IsAdpcm(const Wave& wave)
{
    return wave.encoding == TagImaAdpcm || wave.encoding == TagMsAdpcm;
}

// The frames the data chunk holds at most.
int64_t FramesOf(const Wave& wave)
{
    if (IsAdpcm(wave) && AdpcmFrames(wave, wave.blockAlign) > 0)
        return wave.dataLength / wave.blockAlign * AdpcmFrames(wave, wave.blockAlign) +
               AdpcmFrames(wave, wave.dataLength % wave.blockAlign);
    // No other encoding the SDL layer reads packs a sample into fewer than 4 bits.
    return wave.dataLength * 8 /
           ((wave.bits < 4 ? 4 : wave.bits) * (wave.channels ? wave.channels : 1));
}

// The SDL layer allocates each chunk at the length its header claims, and the
// mixer the whole sound converted to 22050 Hz, before a sample is read; so the
// chunks are walked first. False, with the mixer's error set, for anything but
// a WAVE file whose chunks fit in the file and whose sound is short enough.
bool ReadHeader(SDL_RWops* stream, Wave& wave)
{
    const int64_t fileSize = SDL_RWseek(stream, 0, RW_SEEK_END);
    Uint8 riff[12] = {};
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (SDL_RWread(stream, riff, 1, sizeof riff) != sizeof riff || memcmp(riff, "RIFF", 4) != 0 ||
        memcmp(riff + 8, "WAVE", 4) != 0) {
        SetReason("not a RIFF WAVE file");
        return false;
    }
    for (int64_t at = sizeof riff; at + 8 <= fileSize;) {
        Uint8 header[8];
        SDL_RWseek(stream, at, RW_SEEK_SET);
        if (SDL_RWread(stream, header, 1, sizeof header) != sizeof header)
            break;
        const uint32_t length = Read32(header + 4);
        if (at + 8 + int64_t(length) > fileSize) {
            SetReason("its '%.4s' chunk claims %lu bytes, the file has %lld", header,
                      (unsigned long)length, (long long)fileSize);
            return false;
        }
        if (memcmp(header, "fmt ", 4) == 0 && length >= 16) {
            // The extension after the 16 bytes: its size, then samples per
            // ADPCM block, or valid bits, channel mask and the subformat.
            Uint8 fields[26] = {};
            const size_t wanted = length < sizeof fields ? length : sizeof fields;
            if (size_t(SDL_RWread(stream, fields, 1, wanted)) != wanted)
                break;
            wave.tag = wave.encoding = Read16(fields);
            wave.channels = Read16(fields + 2);
            wave.rate = Read32(fields + 4);
            wave.blockAlign = Read16(fields + 12);
            wave.bits = Read16(fields + 14);
            if (wanted >= 20)
                wave.samplesPerBlock = Read16(fields + 18);
            if (wave.tag == TagExtensible)
                wave.encoding = wanted >= 26 ? Read16(fields + 24) : 0;
            wave.format = true;
        } else if (memcmp(header, "data", 4) == 0 && wave.format) {
            wave.data = true;
            wave.dataAt = at + 8;
            wave.dataLength = length;
            break;
        }
        // Chunks are padded to an even length.
        at += 8 + int64_t(length) + (length & 1);
    }
    if (!wave.data)
        return true;
    if (wave.rate == 0) {
        SetReason("it claims a sample rate of 0 Hz");
        return false;
    }
    // A block that claims more samples than it can hold would have the
    // decoder allocate for them.
    if (IsAdpcm(wave) && wave.samplesPerBlock > AdpcmFrames(wave, wave.blockAlign)) {
        SetReason("its ADPCM blocks of %lu bytes claim %lu samples, they hold %lld",
                  (unsigned long)wave.blockAlign, (unsigned long)wave.samplesPerBlock,
                  (long long)AdpcmFrames(wave, wave.blockAlign));
        return false;
    }
    const int64_t frames = FramesOf(wave);
    if (frames > int64_t(wave.rate) * SoundSecondsLimit) {
        SetReason("it lasts longer than %d seconds (%lld frames at %lu Hz)", SoundSecondsLimit,
                  (long long)frames, (unsigned long)wave.rate);
        return false;
    }
    return true;
}

// Encodings every SDL 1.2 reads by itself, the handheld's classic one too.
bool SdlReads(const Wave& wave)
{
    if (wave.tag == TagPcm)
        return wave.bits == 8 || wave.bits == 16;
    return wave.tag == TagImaAdpcm || wave.tag == TagMsAdpcm;
}

// Encodings converted here, to 16 bits, for the SDL layers that refuse them.
bool Converts(const Wave& wave)
{
    switch (wave.encoding) {
    case TagPcm:
        return wave.bits == 8 || wave.bits == 16 || wave.bits == 24 || wave.bits == 32;
    case TagFloat:
        return wave.bits == 32 || wave.bits == 64;
    case TagALaw:
    case TagMuLaw:
        return wave.bits == 8;
    }
    return false;
}

// A floating-point sample, full scale at 1, as 16 bits; not a number plays as
// silence.
int16_t Clamped(double sample)
{
    if (sample != sample)
        return 0;
    const double scaled = sample * 32768;
    return scaled <= -32768 ? -32768 : scaled >= 32767 ? 32767 : int16_t(std::lround(scaled));
}

int16_t FromMuLaw(Uint8 code)
{
    code = ~code;
    const int magnitude = ((((code & 0x0f) << 3) + 0x84) << (code >> 4 & 7)) - 0x84;
    return int16_t(code & 0x80 ? -magnitude : magnitude);
}

int16_t FromALaw(Uint8 code)
{
    code ^= 0x55;
    const int exponent = code >> 4 & 7, mantissa = code & 0x0f;
    const int magnitude =
        exponent ? ((mantissa << 4) + 0x108) << (exponent - 1) : (mantissa << 4) + 8;
    return int16_t(code & 0x80 ? magnitude : -magnitude);
}

// One sample, 16-bit signed, from its bytes.
int16_t Sample(const Wave& wave, const Uint8* bytes)
{
    switch (wave.encoding) {
    case TagALaw:
        return FromALaw(bytes[0]);
    case TagMuLaw:
        return FromMuLaw(bytes[0]);
    case TagFloat:
        if (wave.bits == 32) {
            const uint32_t word = Read32(bytes);
            float value;
            memcpy(&value, &word, sizeof value);
            return Clamped(value);
        } else {
            const uint64_t word = Read32(bytes) | uint64_t(Read32(bytes + 4)) << 32;
            double value;
            memcpy(&value, &word, sizeof value);
            return Clamped(value);
        }
    }
    // PCM: 8 bits unsigned, more signed; the 16 bits at the top are kept.
    if (wave.bits == 8)
        return int16_t((bytes[0] - 128) * 256);
    return int16_t(Read16(bytes + wave.bits / 8 - 2));
}

// The sound as a 16-bit mono WAV file in memory, the channels mixed, at the
// file's own rate (the mixer converts the rate as for any other file). The
// game's mixer plays one channel. Empty, with the mixer's error set, when the
// data cannot be read.
std::vector<Uint8> Converted(SDL_RWops* stream, const Wave& wave)
{
    const size_t frameBytes = size_t(wave.bits / 8) * wave.channels;
    const size_t frames = size_t(wave.dataLength) / frameBytes;
    // The mixer takes a stream of at most 2 GB.
    if (frames > (INT32_MAX - 44) / 2) {
        SetReason("it is too large to convert (%lld frames)", (long long)frames);
        return {};
    }
    std::vector<Uint8> out(44 + 2 * frames);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = Uint8(value >> 8 * i);
    };
    memcpy(out.data(), "RIFF\0\0\0\0WAVEfmt \20\0\0\0\1\0\1\0", 24);
    put32(4, uint32_t(out.size() - 8));
    put32(24, wave.rate);
    put32(28, wave.rate * 2);
    memcpy(&out[32], "\2\0\20\0data", 8);
    put32(40, uint32_t(2 * frames));

    // Read a bounded piece at a time, whole frames each.
    const size_t perRead = frameBytes < 65536 ? 65536 / frameBytes : 1;
    std::vector<Uint8> in(perRead * frameBytes);
    SDL_RWseek(stream, wave.dataAt, RW_SEEK_SET);
    for (size_t done = 0; done < frames;) {
        const size_t count = frames - done < perRead ? frames - done : perRead;
        if (size_t(SDL_RWread(stream, in.data(), frameBytes, count)) != count) {
            SetReason("its data cannot be read");
            return {};
        }
        for (size_t f = 0; f < count; ++f, ++done) {
            int64_t sum = 0;
            for (uint32_t c = 0; c < wave.channels; ++c)
                sum += Sample(wave, &in[f * frameBytes + c * (wave.bits / 8)]);
            const int16_t mixed = int16_t(sum / int64_t(wave.channels));
            out[44 + 2 * done] = Uint8(mixed);
            out[45 + 2 * done] = Uint8(uint16_t(mixed) >> 8);
        }
    }
    return out;
}

} // namespace

Mix_Chunk* LoadSound(const char* fileName)
{
    SDL_RWops* stream = PlatformOpenDataFile(fileName);
    if (!stream)
        return nullptr;
    Wave wave;
    if (!ReadHeader(stream, wave)) {
        SDL_RWclose(stream);
        return nullptr;
    }
    if (!wave.data || SdlReads(wave)) {
        // The mixer closes the stream; what is not a sound, it says why.
        SDL_RWseek(stream, 0, RW_SEEK_SET);
        return Mix_LoadWAV_RW(stream, 1);
    }
    if (!Converts(wave) || wave.channels == 0) {
        SetReason("its encoding (format tag 0x%lx, %lu bits, %lu channels) is not one the game "
                  "reads; %s",
                  (unsigned long)wave.encoding, (unsigned long)wave.bits,
                  (unsigned long)wave.channels, AcceptedEncodings);
        SDL_RWclose(stream);
        return nullptr;
    }
    std::vector<Uint8> converted = Converted(stream, wave);
    SDL_RWclose(stream);
    if (converted.empty())
        return nullptr;
    // The mixer keeps its own copy of the sound.
    return Mix_LoadWAV_RW(SDL_RWFromMem(converted.data(), int(converted.size())), 1);
}
