// The command line: the commands and their options, as one table.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

inline constexpr int DefaultRateKhz = 10;

struct PlayOptions {
    std::string file;
    int rateKhz = DefaultRateKhz;
    std::optional<int> device;
    std::optional<std::chrono::milliseconds> duration;
    bool quiet = false;
    bool spin = false;  // repeat a refused send at once, as the window does
};

struct CheckOptions {
    std::string file;
    int rateKhz = DefaultRateKhz;
    bool json = false;
};

struct GenerateOptions {
    std::vector<std::string> waves;  // one a DAC, from DAC 0
    int rateKhz = DefaultRateKhz;
    std::optional<uint64_t> lines;
    std::string output;  // standard output when empty or "-"
    bool force = false;
};

struct PlotOptions {
    std::string file;
    std::string output;  // by default the file's name with .svg
    int rateKhz = DefaultRateKhz;
    int loops = 1;
};

struct CommandLine {
    PlayOptions play;
    CheckOptions check;
    GenerateOptions generate;
    PlotOptions plot;
};

// Adds the commands scan, play, check, generate and plot with their options to `app`;
// after parsing, `line` holds what was given.
void DescribeCommands(CLI::App &app, CommandLine &line);

// "500ms", "10s", "2m", "1h": a whole number and its unit, seconds when it
// has none; nothing for anything else, zero included.
std::optional<std::chrono::milliseconds> ParseDuration(const std::string &text);
