// The waves tarvex-cli generate makes: how a WAVE argument reads, and the
// value of each shape at a point of its period.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

enum class Shape { Sine, Square, Triangle, Sawtooth, Noise, Dc };

// A frequency exactly as written: numerator / denominator Hz.
struct Frequency {
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    double Hz() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
    // "1234.5678 Hz": exactly as given, in Hz.
    std::string Text() const;
};

struct Wave {
    std::string text;  // as given, for messages
    Shape shape = Shape::Sine;
    std::optional<Frequency> frequency;  // none for noise and dc
    int32_t amplitude = 32767;           // peak, in codes
    int32_t offset = 32768;              // the middle
    int32_t level = 32768;               // dc
    double phaseDegrees = 0;
    double dutyPercent = 50;             // square
    bool falling = false;                // sawtooth
    std::optional<uint64_t> seed;        // noise; by default the DAC's number
};

// A WAVE that cannot be read, or a frequency that cannot be made.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads `SHAPE[:FREQUENCY][,KEY=VALUE...]`; throws UsageError naming what
// is wrong.
Wave ParseWave(const std::string &text);

// "1k", "2.5kHz", "250", "250Hz": a positive decimal number of Hz or kHz.
std::optional<Frequency> ParseFrequency(const std::string &text);

// A periodic shape's exact value, in codes before rounding and clipping, at
// the point `cycle` (0 to 1, the phase included) of its period. Sine,
// triangle and sawtooth start at the middle, rising (falling, for a falling
// sawtooth); a square starts high and stays there for `duty` of the period.
double PeriodicValue(const Wave &wave, double cycle);

// The noise source: splitmix64, the same numbers from the same seed on
// every system. Each call gives the next 64 random bits.
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

// A noise value: uniform over the whole codes from offset - amplitude to
// offset + amplitude, from 64 random bits.
double NoiseValue(const Wave &wave, uint64_t bits);

// A frequency for people: "1000 Hz", "2.5 Hz", "1428.571429 Hz".
std::string FrequencyText(double hz);
