/*
 * Parses WAVE arguments and computes each shape's sample values. ParseWave splits the text on
 * commas and reads the shape and optional frequency from the first part, using the Shapes table
 * and ParseFrequency. It then hands each KEY=VALUE part to ReadKey, which checks the key against
 * Takes and converts the value with ReadCode, ReadReal or ReadNumber. Every failure throws
 * UsageError through Refuse. PeriodicValue and NoiseValue turn a parsed Wave into samples, and
 * Frequency::Text and FrequencyText render frequencies for display.
 */
#include "WaveShapes.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

// ParseFrequency refuses a tenth fraction digit, which keeps the denominator at most 10^9.
constexpr int MostFractionDigits = 9;
constexpr uint64_t LargestWholeHz = 10'000'000;  // far above any rate's half

struct ShapeName {
    const char *name;
    Shape shape;
};
constexpr ShapeName Shapes[] = {{"sine", Shape::Sine},         {"square", Shape::Square}, {"triangle", Shape::Triangle},
                                {"sawtooth", Shape::Sawtooth}, {"noise", Shape::Noise},   {"dc", Shape::Dc}};

// Noise and dc have no period, so they take neither a frequency nor a phase.
bool Periodic(Shape shape) { return shape != Shape::Noise && shape != Shape::Dc; }

// Folds ASCII letters only, whatever the locale, so shape names, keys and units compare
// case-insensitively.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Always returns at least one part, empty ones included: "" gives one empty part and "a,,b" gives
// "a", "" and "b", so callers may take front() unchecked.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

[[noreturn]] void Refuse(const std::string &wave, const std::string &why)
{
    throw UsageError("WAVE \"" + wave + "\": " + why);
}

// Accepts only when from_chars consumes the whole non-empty text, so "12x" and "" give nullopt, as
// does a value out of the type's range.
template <typename Number> std::optional<Number> ReadNumber(std::string_view text)
{
    Number value{};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty())
        return std::nullopt;
    return value;
}

// Reads through int64_t so that a negative code reaches the range check and gets this message
// instead of failing to parse.
int32_t ReadCode(const std::string &wave, const std::string &key, std::string_view value)
{
    const std::optional<int64_t> code = ReadNumber<int64_t>(value);
    if (!code || *code < 0 || *code > 65535)
        Refuse(wave, key + " must be a code from 0 to 65535, not \"" + std::string(value) + "\"");
    return static_cast<int32_t>(*code);
}

// The bounds in the message are shown truncated to whole numbers.
double ReadReal(const std::string &wave, const std::string &key, std::string_view value, double lowest, double highest)
{
    const std::optional<double> real = ReadNumber<double>(value);
    if (!real || !std::isfinite(*real) || *real < lowest || *real > highest)
        Refuse(wave, key + " must be a number from " + std::to_string(static_cast<int64_t>(lowest)) + " to " +
                         std::to_string(static_cast<int64_t>(highest)) + ", not \"" + std::string(value) + "\"");
    return *real;
}

// Which keys each shape takes.
bool Takes(Shape shape, const std::string &key)
{
    // Keys arrive already lowercased; an unknown key falls through to false and is refused like a
    // key of the wrong shape.
    if (key == "amp" || key == "offset")
        return shape != Shape::Dc;
    if (key == "phase")
        return Periodic(shape);
    if (key == "duty")
        return shape == Shape::Square;
    if (key == "falling")
        return shape == Shape::Sawtooth;
    if (key == "seed")
        return shape == Shape::Noise;
    if (key == "level")
        return shape == Shape::Dc;
    return false;
}

void ReadKey(Wave &wave, std::string_view pair, const std::string &shapeName)
{
    // Splits at the first '=' and lowercases only the key; values are read exactly as written.
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        Refuse(wave.text, "\"" + std::string(pair) + "\" is not KEY=VALUE");
    const std::string key = Lower(pair.substr(0, equals));
    const std::string_view value = pair.substr(equals + 1);
    if (!Takes(wave.shape, key))
        Refuse(wave.text, shapeName + " takes no key \"" + key + "\"");
    if (key == "amp")
        wave.amplitude = ReadCode(wave.text, key, value);
    else if (key == "offset")
        wave.offset = ReadCode(wave.text, key, value);
    else if (key == "level")
        wave.level = ReadCode(wave.text, key, value);
    else if (key == "phase")
        wave.phaseDegrees = ReadReal(wave.text, key, value, -360000, 360000);
    else if (key == "duty")
        wave.dutyPercent = ReadReal(wave.text, key, value, 0, 100);
    else if (key == "falling") {
        // Only the exact texts 0 and 1 are accepted, so "01" or "true" are refused.
        if (value != "0" && value != "1")
            Refuse(wave.text, "falling must be 0 or 1, not \"" + std::string(value) + "\"");
        wave.falling = value == "1";
    } else if (key == "seed") {
        // Read directly as uint64_t so the full 64-bit range is accepted; a minus sign fails to
        // parse.
        const std::optional<uint64_t> seed = ReadNumber<uint64_t>(value);
        if (!seed)
            Refuse(wave.text, "seed must be a whole number from 0 to 18446744073709551615, not \"" + std::string(value) + "\"");
        wave.seed = *seed;
    }
}

}

std::string Frequency::Text() const
{
    // Exact because ParseFrequency only ever multiplies the denominator by ten. Adding the
    // denominator to the remainder pads it with leading zeros, and dropping the first digit keeps
    // them. For 1205/100: 12, then 100 + 5 = 105 gives "05", so "12.05 Hz". For 25000/10 (2.5k):
    // 2500 and "0", which trims away to "2500 Hz".
    std::string text = std::to_string(numerator / denominator);
    std::string fraction = std::to_string(denominator + numerator % denominator).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text + " Hz";
}

std::optional<Frequency> ParseFrequency(const std::string &text)
{
    std::string_view rest = text;
    Frequency frequency;
    size_t digits = 0;
    // Digits accumulate into one integer as if the point were absent, and each fraction digit
    // multiplies the denominator by ten, so "2.5" becomes 25/10.
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
        frequency.numerator = frequency.numerator * 10 + static_cast<uint64_t>(rest.front() - '0');
        // Checked after each whole digit, before any fraction digits or the kHz factor are
        // applied.
        if (frequency.numerator > LargestWholeHz)
            return std::nullopt;
        rest.remove_prefix(1);
        ++digits;
    }
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        for (int fraction = 0; !rest.empty() && rest.front() >= '0' && rest.front() <= '9'; ++fraction) {
            if (fraction == MostFractionDigits)
                return std::nullopt;
            frequency.numerator = frequency.numerator * 10 + static_cast<uint64_t>(rest.front() - '0');
            frequency.denominator *= 10;
            rest.remove_prefix(1);
            ++digits;
        }
    }
    // The unit is everything left after the number, so "2.5KHZ" passes but "2.5 kHz" with a space
    // does not.
    const std::string unit = Lower(rest);
    // A missing number ("k", ".") or a zero value ("0.00") is refused whatever the unit.
    if (digits == 0 || frequency.numerator == 0)
        return std::nullopt;
    // kHz scales only the numerator, leaving the denominator a power of ten for Text.
    if (unit == "k" || unit == "khz")
        frequency.numerator *= 1000;
    else if (!unit.empty() && unit != "hz")
        return std::nullopt;
    return frequency;
}

Wave ParseWave(const std::string &text)
{
    Wave wave;
    wave.text = text;
    const std::vector<std::string_view> parts = Split(text, ',');
    // The first part is SHAPE or SHAPE:FREQUENCY; more than one colon is refused below.
    const std::vector<std::string_view> head = Split(parts.front(), ':');
    const std::string shapeName = Lower(head.front());
    bool known = false;
    // The names are distinct, so at most one entry matches.
    for (const ShapeName &entry : Shapes) {
        if (shapeName == entry.name) {
            wave.shape = entry.shape;
            known = true;
        }
    }
    if (!known)
        Refuse(text, "no shape \"" + std::string(head.front()) + "\"; the shapes are sine, square, triangle, sawtooth, noise and dc");
    if (head.size() > 2)
        Refuse(text, "one frequency at most");
    if (head.size() == 2) {
        if (!Periodic(wave.shape))
            Refuse(text, shapeName + " takes no frequency");
        wave.frequency = ParseFrequency(std::string(head[1]));
        if (!wave.frequency)
            Refuse(text, "\"" + std::string(head[1]) + "\" is not a frequency above 0, such as 1k, 2.5kHz, 250 or 250Hz");
    } else if (Periodic(wave.shape)) {
        Refuse(text, shapeName + " needs a frequency, such as " + shapeName + ":1k");
    }
    // Keys are read in order, so a repeated key overwrites its earlier value.
    for (size_t i = 1; i < parts.size(); ++i)
        ReadKey(wave, parts[i], shapeName);
    return wave;
}

double PeriodicValue(const Wave &wave, double cycle)
{
    double unit = 0;  // -1 to 1
    switch (wave.shape) {
    case Shape::Sine:
        unit = std::sin(2 * std::numbers::pi * cycle);
        break;
    case Shape::Square:
        // High while the percentage of the cycle is below the duty: with duty 25, cycle 0.2 gives
        // 1 and 0.3 gives -1, and duty 0 gives -1 throughout.
        unit = cycle * 100 < wave.dutyPercent ? 1 : -1;
        break;
    case Shape::Triangle:
        // Rises from 0 to 1 over the first quarter, falls to -1 by three quarters, then rises
        // back: cycle 0.5 gives 0 and 0.75 gives -1.
        unit = cycle < 0.25 ? 4 * cycle : cycle < 0.75 ? 2 - 4 * cycle : 4 * cycle - 4;
        break;
    case Shape::Sawtooth: {
        // The half-period shift puts the jump mid-cycle so the ramp starts at the middle: cycle 0
        // gives 0, 0.25 gives 0.5, and cycle 0.5 drops to -1.
        const double shifted = cycle + 0.5;
        unit = 2 * (shifted - std::floor(shifted)) - 1;
        if (wave.falling)
            unit = -unit;
        break;
    }
    // Noise and dc leave unit at 0 and so get just the offset.
    default:
        break;
    }
    return wave.offset + wave.amplitude * unit;
}

double NoiseValue(const Wave &wave, uint64_t bits)
{
    // With the default amplitude 32767 and offset 32768, span is 65535 and the result runs from 1
    // to 65535 inclusive.
    const uint64_t span = 2 * static_cast<uint64_t>(wave.amplitude) + 1;
    return static_cast<double>(wave.offset - wave.amplitude) + static_cast<double>(bits % span);
}

std::string FrequencyText(double hz)
{
    // to_chars, not printf: the same digits from every system's library.
    // The shortest digits that read back as the number, so a frequency
    // given shows as written; at most six decimals for one computed.
    char text[64];
    auto written = std::to_chars(text, text + sizeof text, hz, std::chars_format::fixed);
    std::string shown(text, written.ptr);
    const size_t point = shown.find('.');
    // More than seven characters from the point means more than six decimals: 1000/7 is redone
    // with six decimals as 142.857143.
    if (point != std::string::npos && shown.size() - point > 7) {
        written = std::to_chars(text, text + sizeof text, hz, std::chars_format::fixed, 6);
        shown.assign(text, written.ptr);
        // Trimming zeros from the six fixed decimals can leave a bare point: 2.0000001 becomes
        // 2.000000, then "2.".
        while (shown.back() == '0')
            shown.pop_back();
    }
    // The bare point left by trimming goes, so 2.0000001 shows as "2 Hz".
    if (shown.back() == '.')
        shown.pop_back();
    return shown + " Hz";
}
