// Summaries of repeated measurements: the median is the figure reported,
// the lowest and highest show how far the rounds spread.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct Summary {
    double median = 0;
    double lowest = 0;
    double highest = 0;

    // The spread as a share of the median, in percent.
    double SpreadPercent() const { return median == 0 ? 0 : 100 * (highest - lowest) / median; }
};

inline Summary Summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

// "812.4 (801.0 to 840.2)": a median and its range, with `decimals` digits.
inline std::string WithRange(const Summary &summary, int decimals = 1)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f to %.*f)", decimals, summary.median, decimals, summary.lowest,
                  decimals, summary.highest);
    return text;
}
