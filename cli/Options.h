// The command line: the commands and their options, as one table.
#pragma once

#include <chrono>
#include <optional>
#include <string>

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

struct CommandLine {
    PlayOptions play;
    CheckOptions check;
};

// Adds the commands scan, play and check with their options to `app`;
// after parsing, `line` holds what was given.
void DescribeCommands(CLI::App &app, CommandLine &line);

// "500ms", "10s", "2m", "1h": a whole number and its unit; nothing for
// anything else, zero included.
std::optional<std::chrono::milliseconds> ParseDuration(const std::string &text);
