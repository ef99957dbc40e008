// The rounds of a board window benchmark: in each, a playback with the
// window hidden and one with it shown, which goes first alternating from
// round to round so that a drift in the machine's load does not favour
// either; each round's line rates per second of wall time and of processor
// time, the shown run's over the hidden run's, and the window's share,
// printed as a row, then the medians. Each round's two runs met much the
// same load, so the rounds' own ratios are compared, not the rates of
// different moments. Plain C++, for the Qt window's benchmark and the Win32
// one's.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

class HiddenShownRounds {
public:
    // Prints the table's heading; `shareHeading` is the last column's
    // second line ("of processor").
    explicit HiddenShownRounds(const char *shareHeading)
    {
        std::printf("        lines per second of wall time       "
                    "lines per second of processor time   window's share\n");
        std::printf("round      hidden      shown  shown/hidden      "
                    "hidden      shown  shown/hidden   %s\n", shareHeading);
    }

    // One round: `measure(shown)` plays once, the window hidden or shown,
    // and returns what it measured, with its `wallRate` and `processorRate`.
    // Returns the shown run, for what else the caller keeps of it.
    template <typename Measure>
    auto Round(Measure measure)
    {
        using Run = decltype(measure(false));
        ++round_;
        Run hidden{}, shown{};
        if (round_ % 2 == 1) {
            hidden = measure(false);
            shown = measure(true);
        } else {
            shown = measure(true);
            hidden = measure(false);
        }
        hiddenWall_.push_back(hidden.wallRate);
        shownWall_.push_back(shown.wallRate);
        hiddenProcessor_.push_back(hidden.processorRate);
        shownProcessor_.push_back(shown.processorRate);
        wallRatios_.push_back(shown.wallRate / hidden.wallRate);
        processorRatios_.push_back(shown.processorRate / hidden.processorRate);
        return shown;
    }

    // The latest round's row, with the window's share of its shown run.
    void PrintRound(double windowShare) const
    {
        PrintRow(std::to_string(round_), hiddenWall_.back(), shownWall_.back(), wallRatios_.back(),
                 hiddenProcessor_.back(), shownProcessor_.back(), processorRatios_.back(), windowShare);
    }

    // The medians' row, with the window's share of all the shown runs.
    void PrintMedians(double windowShare) const
    {
        PrintRow("median", Median(hiddenWall_), Median(shownWall_), Median(wallRatios_), Median(hiddenProcessor_),
                 Median(shownProcessor_), Median(processorRatios_), windowShare);
    }

    // Shown over hidden, the median of the rounds.
    double ProcessorRatio() const { return Median(processorRatios_); }
    double WallRatio() const { return Median(wallRatios_); }

private:
    // The middle value; of an even number, the upper of the two middle ones.
    static double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    static void PrintRow(const std::string &label, double hiddenWall, double shownWall, double wallRatio,
                         double hiddenProcessor, double shownProcessor, double processorRatio, double windowShare)
    {
        std::printf("%-6s %11.0f %10.0f %12.1f%% %11.0f %10.0f %12.1f%% %13.2f%%\n", label.c_str(), hiddenWall,
                    shownWall, 100 * wallRatio, hiddenProcessor, shownProcessor, 100 * processorRatio,
                    100 * windowShare);
    }

    int round_ = 0;
    std::vector<double> hiddenWall_, shownWall_, hiddenProcessor_, shownProcessor_, wallRatios_, processorRatios_;
};
