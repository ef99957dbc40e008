/*
 * Chooses a loop length in lines so that each periodic wave goes through whole periods in it. Each
 * frequency, kept as a fraction, is divided by the rate and reduced to p periods in q lines.
 * SmallestLoop takes the least common multiple of the q values, up to LongestLoop. LoopOfLines
 * keeps the lines it is given and rounds any frequency that does not fit to the nearest whole
 * number of periods. Failures throw UsageError with messages that name DACs by index; PlanGenerate
 * runs RefuseAboveHalfRate before either of them.
 */
#include "LoopLength.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A wave's frequency over the rate in lowest terms: p periods in q lines.
struct PeriodsPerLines {
    uint64_t periods = 0;
    uint64_t lines = 0;
};

// With a frequency of 1000/1 at 48000 Hz, the gcd of 1000 and 48000 is 1000, which gives 1 period
// in 48 lines.
PeriodsPerLines Reduced(const Frequency &frequency, uint64_t rateHz)
{
    // Denominators stay below 10^9 * 125,000, far inside 64 bits.
    const uint64_t lines = frequency.denominator * rateHz;
    const uint64_t common = std::gcd(frequency.numerator, lines);
    return {frequency.numerator / common, lines / common};
}

std::string Dac(size_t index) { return "DAC " + std::to_string(index); }

// The periods nearest to `hz` that a loop of `lines` lines holds: at least
// one, at most half the lines.
uint64_t NearestCycles(double hz, uint64_t rateHz, uint64_t lines)
{
    // With 1 kHz at 48 kHz in 100 lines, the exact count is 2.083, so 2 periods, which CyclesHz
    // turns back into 960 Hz; the clamp keeps the result at or below half the rate.
    const double exact = hz * static_cast<double>(lines) / static_cast<double>(rateHz);
    const auto nearest = static_cast<uint64_t>(std::llround(exact));
    return std::clamp<uint64_t>(nearest, 1, lines / 2);
}

double CyclesHz(uint64_t cycles, uint64_t rateHz, uint64_t lines)
{
    return static_cast<double>(rateHz) * static_cast<double>(cycles) / static_cast<double>(lines);
}

// The rate is truncated to whole kHz, so 44100 reads "44 kHz".
std::string RateText(uint64_t rateHz) { return std::to_string(rateHz / 1000) + " kHz"; }

}

void RefuseAboveHalfRate(const std::vector<Wave> &waves, uint64_t rateHz)
{
    for (size_t d = 0; d < waves.size(); ++d) {
        const std::optional<Frequency> &frequency = waves[d].frequency;
        // Compares numerator / denominator > rate / 2 in integers, without dividing; exactly half
        // the rate passes, while 25 kHz at 48 kHz (50000 > 48000) throws.
        if (frequency && frequency->numerator * 2 > rateHz * frequency->denominator)
            throw UsageError(Dac(d) + ": " + frequency->Text() + " is above half the rate (" +
                             FrequencyText(rateHz / 2.0) + " at --rate " + std::to_string(rateHz / 1000) + "); raise --rate or lower the frequency");
    }
}

LoopPlan SmallestLoop(const std::vector<Wave> &waves, uint64_t rateHz)
{
    std::vector<PeriodsPerLines> reduced(waves.size());
    std::vector<size_t> periodic;
    for (size_t d = 0; d < waves.size(); ++d) {
        if (waves[d].frequency) {
            reduced[d] = Reduced(*waves[d].frequency, rateHz);
            periodic.push_back(d);
        }
    }
    if (periodic.empty())
        return {rateHz, std::vector<uint64_t>(waves.size(), 0), {}};

    // The waves of the fewest lines first, so that those named as not
    // fitting are the ones that need the most.
    std::stable_sort(periodic.begin(), periodic.end(),
                     [&](size_t a, size_t b) { return reduced[a].lines < reduced[b].lines; });
    // The loop's lines so far, which grow to the lcm of each wave that fits.
    uint64_t lines = 1;
    std::vector<size_t> misfits;
    for (const size_t d : periodic) {
        const uint64_t need = reduced[d].lines;
        // Both at most LongestLoop, so the product stays inside 64 bits.
        if (need <= LongestLoop && lines / std::gcd(lines, need) * need <= LongestLoop)
            lines = std::lcm(lines, need);
        else
            misfits.push_back(d);
    }
    if (misfits.empty()) {
        LoopPlan plan{lines, std::vector<uint64_t>(waves.size(), 0), {}};
        for (const size_t d : periodic)
            plan.cycles[d] = reduced[d].periods * (lines / reduced[d].lines);
        return plan;
    }

    // The longest loop that still holds the waves that fit.
    const uint64_t longest = LongestLoop / lines * lines;
    // The misfits go back into DAC order for the message.
    std::sort(misfits.begin(), misfits.end());
    std::string message = "no loop of at most " + std::to_string(LongestLoop) +
                          " lines holds whole periods of every wave at " + RateText(rateHz) + ":";
    for (const size_t d : misfits) {
        const double hz = waves[d].frequency->Hz();
        message += "\n  " + Dac(d) + ": " + waves[d].frequency->Text() + " needs " + std::to_string(reduced[d].lines) +
                   " lines; the nearest that fits " + std::to_string(longest) + " lines is " +
                   FrequencyText(CyclesHz(NearestCycles(hz, rateHz, longest), rateHz, longest));
    }
    message += "\nGive the frequencies that fit, or --lines " + std::to_string(longest) + " to move them there.";
    throw UsageError(message);
}

LoopPlan LoopOfLines(const std::vector<Wave> &waves, uint64_t rateHz, uint64_t lines)
{
    LoopPlan plan{lines, std::vector<uint64_t>(waves.size(), 0), {}};
    for (size_t d = 0; d < waves.size(); ++d) {
        if (!waves[d].frequency)
            continue;
        // One line holds no period, and NearestCycles needs lines / 2 to be at least 1; the check
        // is made only when some wave is periodic.
        if (lines < 2)
            throw UsageError(Dac(d) + ": a loop of " + std::to_string(lines) +
                             " line holds no period of a wave; give --lines 2 or more");
        const PeriodsPerLines reduced = Reduced(*waves[d].frequency, rateHz);
        // An exact fit keeps the frequency as asked; otherwise the nearest whole number of periods
        // is used, and a message records the move.
        if (lines % reduced.lines == 0) {
            plan.cycles[d] = reduced.periods * (lines / reduced.lines);
            continue;
        }
        const double hz = waves[d].frequency->Hz();
        plan.cycles[d] = NearestCycles(hz, rateHz, lines);
        plan.moved.push_back(Dac(d) + ": " + waves[d].frequency->Text() + " asked, " +
                             FrequencyText(CyclesHz(plan.cycles[d], rateHz, lines)) + " made, to fit " +
                             std::to_string(lines) + " lines");
    }
    return plan;
}
