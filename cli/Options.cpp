/*
 * Describes the command line to CLI11. DescribeCommands registers scan, play, check, generate and
 * plot, and binds each option to a field of the caller's CommandLine, which the parse then fills.
 * AddRate gives every command except scan the same --rate option, bounded to 1 to 125 kHz.
 * ParseDuration turns the text of --for into milliseconds and serves both as the option's
 * validator and as its setter.
 */
#include "Options.h"

#include "device/DeviceDetection.h"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace {

constexpr int LowestRateKhz = 1;
constexpr int HighestRateKhz = 125;

void AddRate(CLI::App &command, int &rateKhz)
{
    // CLI::Range rejects a rate outside 1 to 125 during parsing, before any command runs.
    command.add_option("--rate", rateKhz, "sample clock in kHz, as the window's slider sets it")
        ->check(CLI::Range(LowestRateKhz, HighestRateKhz))
        ->default_val(DefaultRateKhz)
        ->type_name("KHZ");
}

}

std::optional<std::chrono::milliseconds> ParseDuration(const std::string &text)
{
    using namespace std::chrono;
    // A bare number is seconds, as sleep and timeout take it.
    static const std::array<std::pair<const char *, milliseconds>, 5> units{{
        {"ms", milliseconds(1)}, {"s", seconds(1)}, {"", seconds(1)}, {"m", minutes(1)}, {"h", hours(1)}}};
    uint64_t amount = 0;
    const char *end = text.data() + text.size();
    // from_chars reads only unsigned decimal digits and leaves `unit` on the first character after
    // them; for example, "500ms" gives an amount of 500 and a unit of "ms".
    const auto [unit, error] = std::from_chars(text.data(), end, amount);
    // Text with no leading digits, a number too large for uint64_t, or a zero amount is refused.
    if (error != std::errc() || unit == text.data() || amount == 0)
        return std::nullopt;
    // The whole rest of the text must equal a unit, so "10 s" and "2min" fail, while the empty
    // unit matches a bare number and reads it as seconds.
    for (const auto &[name, length] : units) {
        // Up to about three years, far short of overflowing the clock.
        if (std::string_view(unit, end) == name && amount <= 100'000'000'000ull / length.count())
            return milliseconds(amount * length.count());
    }
    return std::nullopt;
}

void DescribeCommands(CLI::App &app, CommandLine &line)
{
    // On Windows CLI11 would also take "/rate" for an option, and with it a
    // file named "/waves/sine.txt"; the options are written --rate everywhere.
    app.allow_windows_style_options(false);
    // Exactly one command must be given, and RunCommand relies on this to fall through to check.
    app.require_subcommand(1);

    app.add_subcommand("scan", "list what the device library finds at indices 0 to 7, as the device selection does");

    CLI::App *play = app.add_subcommand("play", "play a waveform file on a board, over and over, until stopped");
    play->add_option("FILE", line.play.file, "the waveform file; - for standard input")->required();
    AddRate(*play, line.play.rateKhz);
    // --device is limited to the indices that detection covers, 0 to DetectedIndices - 1.
    play->add_option("--device", line.play.device, "the device index to play on (default: the first board that can play)")
        ->check(CLI::Range(0, DetectedIndices - 1))
        ->type_name("N");
    // Because --for uses add_option_function, line.play.duration is set only when the option
    // appears, and by the same parser the validator uses.
    play->add_option_function<std::string>(
            "--for",
            [&line](const std::string &text) { line.play.duration = ParseDuration(text); },
            "stop after this long: 500ms, 10s, 2m, 1h; a bare number is seconds")
        ->check(CLI::Validator(
            [](std::string &text) {
                // Following CLI11's convention, an empty string accepts the text, and anything
                // else is the error shown to the user.
                return ParseDuration(text) ? std::string()
                                           : "not a duration such as 500ms, 10s, 2m, 1h or 3 (seconds): " + text;
            },
            "DURATION"))
        ->type_name("DURATION");
    play->add_flag("--quiet,-q", line.play.quiet, "no status line while playing");
    play->add_flag("--spin", line.play.spin,
                   "repeat a send the board refuses at once, as the window does, instead of waiting for room "
                   "in its queue; keeps a processor core busy");

    CLI::App *check = app.add_subcommand("check", "tell what playing a waveform file will do, without a board");
    check->add_option("FILE", line.check.file, "the waveform file; - for standard input")->required();
    AddRate(*check, line.check.rateKhz);
    check->add_flag("--json", line.check.json, "print the findings as one JSON document");

    CLI::App *generate = app.add_subcommand(
        "generate", "write a waveform file that loops without a seam: one WAVE a DAC, from DAC 0");
    // The option takes one to eight WAVE values, one for each DAC starting from DAC 0.
    generate
        ->add_option("WAVE", line.generate.waves,
                     "SHAPE[:FREQUENCY][,KEY=VALUE...]: sine, square, triangle, sawtooth, noise or dc; a frequency "
                     "such as 1k, 2.5kHz or 250Hz; keys amp, offset, level (codes 0 to 65535), phase (degrees), "
                     "duty (percent, square), falling=1 (sawtooth), seed=N (noise)")
        ->required()
        ->expected(1, 8);
    AddRate(*generate, line.generate.rateKhz);
    // --lines must lie between 1 and 10,000,000.
    generate->add_option("--lines", line.generate.lines,
                         "the loop's length; each frequency moves to the nearest that fits it (default: the "
                         "smallest that holds whole periods of every wave)")
        ->check(CLI::Range(uint64_t{1}, uint64_t{10'000'000}))
        ->type_name("N");
    generate->add_option("-o,--output", line.generate.output, "the file to write (default: standard output)")
        ->type_name("FILE");
    generate->add_flag("--force", line.generate.force, "overwrite the file if it exists");

    CLI::App *plot = app.add_subcommand("plot", "draw an SVG picture of what the board outputs when a file plays");
    plot->add_option("FILE", line.plot.file, "the waveform file; - for standard input")->required();
    plot->add_option("-o,--output", line.plot.output,
                     "the picture to write (default: FILE's name with .svg in the current folder; standard "
                     "output for standard input, or with -o -)")
        ->type_name("OUT.svg");
    AddRate(*plot, line.plot.rateKhz);
    plot->add_option("--loops", line.plot.loops, "how many loops of the file to draw")
        ->check(CLI::Range(1, 100))
        ->default_val(1)
        ->type_name("N");
}
