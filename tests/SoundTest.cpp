// Sound loading into the mixer as the game opens it: the WAV encodings today's
// audio editors write, what no SDL layer reads, and the length limit.
#include "LoadSound.h"
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const uint16_t Pcm = 1, Float = 3, ALaw = 6, MuLaw = 7, Ima = 0x11, Extensible = 0xfffe;

void Put(std::string& bytes, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += char(value >> 8 * i & 0xff);
}

// A WAV file: the format chunk's 16 bytes and `extra`, then the data.
std::string Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                const std::string& data, uint16_t blockAlign = 0, const std::string& extra = "")
{
    if (!blockAlign)
        blockAlign = uint16_t(channels * bits / 8);
    std::string format;
    Put(format, tag, 2);
    Put(format, channels, 2);
    Put(format, rate, 4);
    Put(format, uint64_t(rate) * blockAlign, 4);
    Put(format, blockAlign, 2);
    Put(format, bits, 2);
    format += extra;
    std::string bytes = "RIFF";
    Put(bytes, 4 + 8 + format.size() + 8 + data.size(), 4);
    bytes += "WAVEfmt ";
    Put(bytes, format.size(), 4);
    bytes += format + "data";
    Put(bytes, data.size(), 4);
    return bytes + data;
}

// The extension of a WAVE_FORMAT_EXTENSIBLE file whose subformat is `tag`.
std::string Subformat(uint16_t tag, uint16_t bits)
{
    std::string extra;
    Put(extra, 22, 2);
    Put(extra, bits, 2);
    Put(extra, 0, 4);
    Put(extra, tag, 2);
    return extra + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
}

// Samples as each encoding holds them, `channels` copies of each.
std::string Samples(const std::vector<int16_t>& samples, int channels,
                    std::string (*encode)(int16_t))
{
    std::string data;
    for (int16_t s : samples)
        for (int c = 0; c < channels; ++c)
            data += encode(s);
    return data;
}

std::string Pcm24(int16_t s)
{
    std::string bytes;
    Put(bytes, uint32_t(s) << 8, 3);
    return bytes;
}

std::string Pcm32(int16_t s)
{
    std::string bytes;
    Put(bytes, uint32_t(s) << 16, 4);
    return bytes;
}

std::string Float32(int16_t s)
{
    const float value = s / 32768.0f;
    uint32_t word;
    memcpy(&word, &value, 4);
    std::string bytes;
    Put(bytes, word, 4);
    return bytes;
}

std::string Float64(int16_t s)
{
    const double value = s / 32768.0;
    uint64_t word;
    memcpy(&word, &value, 8);
    std::string bytes;
    Put(bytes, word, 8);
    return bytes;
}

// An IMA ADPCM file of silence at 8000 Hz: blocks of 256 bytes, 505 frames each.
std::string ImaAdpcm(size_t blocks, uint16_t samplesPerBlock = 505)
{
    std::string extra;
    Put(extra, 2, 2);
    Put(extra, samplesPerBlock, 2);
    return Wav(Ima, 1, 8000, 4, std::string(256 * blocks, '\0'), 256, extra);
}

class SoundTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/crawlway-sound-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // As the game opens it: then a sound at 22050 Hz is kept sample for sample.
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 64), 0) << Mix_GetError();
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
        ASSERT_EQ(rate, 22050);
        ASSERT_EQ(format, AUDIO_S16LSB);
        ASSERT_EQ(channels, 1);
    }
    void TearDown() override
    {
        Mix_CloseAudio();
        SDL_Quit();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // The sound loaded from a file holding `bytes`.
    Mix_Chunk* Load(const std::string& bytes)
    {
        const fs::path file = m_dir / "Sound.wav";
        std::ofstream(file, std::ios::binary) << bytes;
        Mix_SetError("%s", "");
        return LoadSound(file.c_str());
    }

    fs::path m_dir;
};

std::vector<int16_t> SamplesOf(const Mix_Chunk* chunk)
{
    std::vector<int16_t> samples(chunk->alen / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(chunk->abuf[2 * i] | chunk->abuf[2 * i + 1] << 8);
    return samples;
}

} // namespace

TEST_F(SoundTest, EncodingsOfMoreBitsFloatsAndCompandingArePlayedAs16Bits)
{
    const std::vector<int16_t> sound = {0, 1000, -1000, 32767, -32768, 12345, -256, 1};
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int16_t> expected;
    };
    const std::vector<Case> cases = {
        {"24-bit PCM", Wav(Pcm, 1, 22050, 24, Samples(sound, 1, Pcm24)), sound},
        {"32-bit PCM, stereo", Wav(Pcm, 2, 22050, 32, Samples(sound, 2, Pcm32)), sound},
        {"32-bit float", Wav(Float, 1, 22050, 32, Samples(sound, 1, Float32)), sound},
        {"64-bit float, stereo", Wav(Float, 2, 22050, 64, Samples(sound, 2, Float64)), sound},
        {"24-bit PCM, extensible",
         Wav(Extensible, 1, 22050, 24, Samples(sound, 1, Pcm24), 0, Subformat(Pcm, 24)), sound},
        {"32-bit float, extensible",
         Wav(Extensible, 1, 22050, 32, Samples(sound, 1, Float32), 0, Subformat(Float, 32)), sound},
        // Beyond full scale, and not a number, which plays as silence.
        {"32-bit float out of range",
         Wav(Float, 1, 22050, 32,
             std::string("\0\0\0\x40"
                         "\0\0\0\xc0"
                         "\0\0\xc0\x7f",
                         12)),
         {32767, -32768, 0}},
        // Values from the tables of the telephone standard.
        {"mu-law",
         Wav(MuLaw, 1, 22050, 8, std::string("\xff\x80\x00\x81\x8f", 5)),
         {0, 32124, -32124, 31100, 16764}},
        {"A-law", Wav(ALaw, 1, 22050, 8, "\xd5\x55\xaa\x2a"), {8, -8, 32256, -32256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mix_Chunk* chunk = Load(c.bytes);
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        EXPECT_EQ(SamplesOf(chunk), c.expected);
        Mix_FreeChunk(chunk);
    }
}

TEST_F(SoundTest, AnEncodingTheGameCannotReadIsRefusedNamingThoseItCan)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"16-bit float", Wav(Float, 1, 22050, 16, std::string(200, '\0'))},
        {"12-bit PCM", Wav(Pcm, 1, 22050, 12, std::string(200, '\0'), 2)},
        {"MPEG layer 3", Wav(0x55, 1, 22050, 0, std::string(200, '\0'), 1)},
        {"extensible 20-bit PCM",
         Wav(Extensible, 1, 22050, 20, std::string(200, '\0'), 3, Subformat(Pcm, 20))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.bytes), nullptr);
        const std::string reason = Mix_GetError();
        EXPECT_NE(reason.find("is not one the game reads; the game reads PCM of 8, 16, 24 or 32 "
                              "bits, 32- or 64-bit floating point, mu-law, A-law, and IMA or "
                              "Microsoft ADPCM"),
                  std::string::npos)
            << reason;
    }
}

// ADPCM blocks begin with a header that is not sound; a zero rate has no length.
TEST_F(SoundTest, LengthIsCountedFromTheBlocksAndAZeroRateIsNamed)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal; // empty: the sound loads
    };
    const std::vector<Case> cases = {
        {"IMA ADPCM, 469 blocks, 29.6 s", ImaAdpcm(469), ""},
        {"IMA ADPCM, 476 blocks, 30.05 s", ImaAdpcm(476),
         "it lasts longer than 30 seconds (240380 frames at 8000 Hz)"},
        {"IMA ADPCM blocks claiming more samples than they hold", ImaAdpcm(4, 60000),
         "its ADPCM blocks of 256 bytes claim 60000 samples, they hold 505"},
        {"16-bit PCM at 0 Hz", Wav(Pcm, 1, 0, 16, std::string(97020, '\0')),
         "it claims a sample rate of 0 Hz"},
        {"24-bit PCM at 0 Hz", Wav(Pcm, 1, 0, 24, std::string(300, '\0')),
         "it claims a sample rate of 0 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mix_Chunk* chunk = Load(c.bytes);
        const std::string reason = Mix_GetError();
        EXPECT_EQ(chunk != nullptr, !*c.refusal) << reason;
        if (*c.refusal) {
            EXPECT_EQ(reason, c.refusal);
        }
        Mix_FreeChunk(chunk);
    }
}
