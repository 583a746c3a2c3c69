// makedata: the five sounds, synthesised note by note, and their WAV files.
#include "Canvas.h"
#include "Products.h"
#include <algorithm>

namespace
{

constexpr int kRate = 22050;

enum class Wave { Sine, Square, Noise };

struct Envelope {
    double attack, decay, sustain, release; // seconds, except sustain (a level)
};

struct Note {
    double start, length, from, to, amp;
    Wave wave;
    Envelope env;
    double vibratoRate = 0, vibratoDepth = 0; // Hz, fraction of the pitch
};

double envelopeAt(const Envelope& e, double t, double length)
{
    double level = t < e.attack             ? t / e.attack
                   : t < e.attack + e.decay ? 1 - (1 - e.sustain) * (t - e.attack) / e.decay
                                            : e.sustain;
    // Short notes get a shorter release so they keep their attack instead of fading throughout.
    const double release = std::min(e.release, length / 3);
    if (length - t < release)
        level *= (length - t) / release;
    return std::max(level, 0.0);
}

// Odd harmonics fade out between 8 and 9 kHz, so high notes do not alias and a sweeping pitch
// does not click as harmonics come and go.
double square(double phase, double freq)
{
    double s = 0;
    for (int k = 1; k * freq < 9000; k += 2)
        s += std::sin(k * phase) / k * std::min(1.0, (9000 - k * freq) / 1000);
    return s * 4 / kPi;
}

void play(Sound& out, const Note& n, Rng& rng)
{
    const int first = static_cast<int>(n.start * kRate), count = static_cast<int>(n.length * kRate);
    if (out.size() < static_cast<size_t>(first + count))
        out.resize(static_cast<size_t>(first + count), 0.0);
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double freq = n.from * std::pow(n.to / n.from, t / n.length); // exponential sweep
        freq *= 1 + n.vibratoDepth * std::sin(2 * kPi * n.vibratoRate * t);
        phase += 2 * kPi * freq / kRate;
        double v = n.wave == Wave::Sine     ? std::sin(phase)
                   : n.wave == Wave::Square ? square(phase, freq)
                                            : rng.unit() * 2 - 1;
        out[static_cast<size_t>(first + i)] += v * n.amp * envelopeAt(n.env, t, n.length);
    }
}

double noteHz(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

constexpr Envelope kPluck{0.005, 0.25, 0.3, 0.05};
constexpr Envelope kHeld{0.01, 0.1, 0.7, 0.25};

} // namespace

// Short fades stop clicks; normalising pins every sound's peak to a deliberate, quiet level.
std::vector<uint8_t> finishWav(Sound s, double peak)
{
    const size_t fade = kRate / 200;
    for (size_t i = 0; i < fade && i < s.size(); ++i) {
        s[i] *= static_cast<double>(i) / fade;
        s[s.size() - 1 - i] *= static_cast<double>(i) / fade;
    }
    double top = 1e-9;
    for (double v : s)
        top = std::max(top, std::abs(v));
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    const uint32_t dataSize = static_cast<uint32_t>(s.size() * 2);
    put32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataSize);
    for (double v : s) {
        const long sample = std::lround(std::clamp(v * peak / top, -1.0, 1.0) * 32767);
        put16(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(sample))));
    }
    return out;
}

Sound gameOver()
{
    Sound s;
    Rng rng(31);
    const int steps[3] = {0, -4, -7}; // A4, F4, D4: down a minor triad
    for (int i = 0; i < 3; ++i) {
        const double f = noteHz(steps[i]);
        play(s, {i * 0.33, 0.32, f, f, 0.25, Wave::Square, kPluck}, rng);
        play(s, {i * 0.33, 0.32, f / 2, f / 2, 0.35, Wave::Sine, kPluck}, rng);
    }
    const double from = noteHz(-8), to = noteHz(-12);
    play(s, {1.0, 1.2, from, to, 0.25, Wave::Square, {0.02, 0.2, 0.6, 0.6}, 5.0, 0.012}, rng);
    play(s, {1.0, 1.2, from / 2, to / 2, 0.4, Wave::Sine, {0.02, 0.2, 0.6, 0.6}}, rng);
    return s;
}

Sound points()
{
    Sound s;
    Rng rng(32);
    const int steps[4] = {15, 19, 22, 27}; // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i) {
        const double f = noteHz(steps[i]), at = i * 0.055;
        const Envelope bell{0.003, 0.4 - at - 0.05, 0.0, 0.03};
        play(s, {at, 0.4 - at, f, f, 0.5, Wave::Sine, bell}, rng);
        play(s, {at, 0.4 - at, f * 2, f * 2, 0.12, Wave::Sine, bell}, rng);
        play(s, {at, 0.12, f, f, 0.08, Wave::Square, {0.003, 0.1, 0.0, 0.01}}, rng);
    }
    return s;
}

Sound rotate()
{
    Sound s;
    Rng rng(33);
    play(s, {0.0, 0.075, 2400, 1100, 0.6, Wave::Sine, {0.001, 0.06, 0.0, 0.01}}, rng);
    play(s, {0.0, 0.05, 700, 400, 0.4, Wave::Sine, {0.001, 0.04, 0.0, 0.005}}, rng);
    play(s, {0.0, 0.008, 1, 1, 0.3, Wave::Noise, {0.0005, 0.007, 0.0, 0.001}}, rng);
    return s;
}

// White noise through two resonant band-passes whose centre sweeps up and back down.
Sound tunnel()
{
    const double length = 0.36;
    Sound s(static_cast<size_t>(length * kRate));
    Rng rng(34);
    double low[2] = {0, 0}, band[2] = {0, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate, x = t / length;
        const double centre = 250 * std::pow(7.0, std::sin(kPi * std::pow(x, 0.7)));
        const double f = 2 * std::sin(kPi * centre / kRate), damping = 0.5;
        double v = rng.unit() * 2 - 1;
        for (int stage = 0; stage < 2; ++stage) {
            const double high = v - low[stage] - damping * band[stage];
            band[stage] += f * high;
            low[stage] += f * band[stage];
            v = band[stage];
        }
        s[i] = v * std::sin(kPi * x) * std::sin(kPi * x);
    }
    return s;
}

Sound newLevel()
{
    Sound s;
    Rng rng(35);
    // G4 C5 E5 G5, E5 G5, then a held C6 over a C major chord.
    const struct {
        double at, length;
        int step;
    } melody[] = {{0.0, 0.12, -2}, {0.13, 0.12, 3},  {0.26, 0.12, 7}, {0.39, 0.26, 10},
                  {0.68, 0.12, 7}, {0.81, 0.12, 10}, {0.94, 0.95, 15}};
    for (const auto& m : melody) {
        const double f = noteHz(m.step);
        const double vib = m.length > 0.5 ? 0.006 : 0.0;
        play(s, {m.at, m.length, f, f, 0.22, Wave::Square, kHeld, 6.0, vib}, rng);
        play(s, {m.at, m.length, f, f, 0.3, Wave::Sine, kHeld, 6.0, vib}, rng);
    }
    for (int step : {3, 7, -9}) { // C5 E5 C4 beneath the last note
        const double f = noteHz(step);
        play(s, {0.94, 0.95, f, f, 0.16, Wave::Sine, {0.05, 0.2, 0.7, 0.4}}, rng);
    }
    return s;
}
