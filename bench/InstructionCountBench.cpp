// Instructions per line, counted by valgrind's callgrind: for the line
// parser alone, and for the engine's loop with a pump that does nothing
// but count. Counts, unlike times, do not depend on the machine's load, so
// they catch a regression of a few instructions. Each workload runs twice,
// for N and for 2N lines, and the difference divided by N is the figure:
// start-up, loading and preparation cancel out.
//
//   instruction_count_bench [--lines N]     (needs valgrind in PATH)
#include "AcceptingBoard.h"
#include "ChildProcess.h"
#include "Waveforms.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/LineParser.h"
#include "playback/Playback.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both the parse workload and the waveform file the parent writes cycle through this many distinct
// sine lines.
constexpr uint64_t PeriodLines = 1000;

// ---- The workloads, run under callgrind ----

int ParseLines(uint64_t lines)
{
    // The period is built before the counted loop, and its cost is the same for N and 2N lines, so
    // it cancels out in the difference.
    std::vector<std::string> period;
    for (uint64_t line = 0; line < PeriodLines; ++line)
        period.push_back(SineLine(line, PeriodLines));
    uint16_t values[8192];
    uint64_t checksum = 0;
    size_t next = 0;
    for (uint64_t line = 0; line < lines; ++line) {
        const size_t count = ParseLine(period[next], values, std::size(values));
        // The checksum, printed at the end, makes each parse's result show up in the run's output.
        checksum += count + values[count - 1];
        // Wraps back to the start, so line i parses period[i % PeriodLines].
        if (++next == period.size())
            next = 0;
    }
    std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}

int PlayLines(uint64_t lines, const std::string &waveform)
{
    AcceptingBoard board;
    const ScopedKestrixBackend inPlace(board);
    DataFileName = waveform;
    uint64_t pumped = 0;
    // The pump counts its own calls and sets StopRequested once the count reaches `lines`.
    const ScopedEventPump pump([&] {
        if (++pumped >= lines)
            StopRequested = true;
    });
    Play(125);
    // Printing the frames taken gives the engine run an output that depends on its work.
    std::printf("frames taken %llu\n", static_cast<unsigned long long>(board.framesTaken));
    return 0;
}

// ---- The parent: runs each workload under callgrind and subtracts ----

uint64_t TotalInstructions(const std::string &countsFile)
{
    std::ifstream counts(countsFile);
    std::string line;
    while (std::getline(counts, line)) {
        // The total is the number after the first line that begins with "totals: " or "summary: ";
        // stoull reads its leading digits.
        for (const char *key : {"totals: ", "summary: "}) {
            if (line.rfind(key, 0) == 0)
                return std::stoull(line.substr(std::string(key).size()));
        }
    }
    throw std::runtime_error("no instruction total in " + countsFile);
}

uint64_t CountUnderCallgrind(const ScratchDirectory &scratch, const std::vector<std::string> &workload)
{
    // The file name holds the workload and its line count, for example callgrind.parse.200000, so
    // the N and 2N runs write different files; `workload` needs at least two entries.
    const std::string countsFile = scratch.File("callgrind." + workload[0] + '.' + workload[1]);
    // valgrind runs this same executable with the workload's arguments, which main sends to
    // ParseLines or PlayLines.
    std::vector<std::string> arguments{"-q", "--tool=callgrind", "--callgrind-out-file=" + countsFile, OwnExecutable()};
    arguments.insert(arguments.end(), workload.begin(), workload.end());
    const ChildResult result = RunChild("valgrind", arguments);
    if (result.exitCode != 0)
        throw std::runtime_error("valgrind " + workload[0] + " did not finish (is valgrind installed?):\n" +
                                 result.output);
    return TotalInstructions(countsFile);
}

double PerLine(const ScratchDirectory &scratch, const std::string &workload, uint64_t lines,
               const std::vector<std::string> &more = {})
{
    auto count = [&](uint64_t n) {
        std::vector<std::string> arguments{workload, std::to_string(n)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return CountUnderCallgrind(scratch, arguments);
    };
    // With fixed cost S and p instructions a line, N = 200000 gives S + 200000p and S + 400000p;
    // their difference over 200000 is p.
    const uint64_t once = count(lines), twice = count(2 * lines);
    return static_cast<double>(twice - once) / static_cast<double>(lines);
}

int RunParent(uint64_t lines)
{
    const ScratchDirectory scratch;
    const std::string waveform = scratch.File("sine8.txt");
    WriteSineFile(waveform, PeriodLines);

    std::printf("Instructions per 8-value line (callgrind, difference of %llu and %llu lines)\n",
                static_cast<unsigned long long>(lines), static_cast<unsigned long long>(2 * lines));
    const double parse = PerLine(scratch, "parse", lines);
    std::printf("  line parser              %8.1f instructions a line\n", parse);
    const double engine = PerLine(scratch, "engine", lines, {waveform});
    // The parser's share is parse over engine, for example 40 over 160 instructions, which prints
    // 25%.
    std::printf("  engine loop without pump %8.1f instructions a line (the parser's share %.0f%%)\n", engine,
                100 * parse / engine);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    try {
        // The child modes come first: "parse N" and "engine N file", each with an exact argument
        // count; anything else is the parent's command line.
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "parse" && argc == 3)
            return ParseLines(std::strtoull(argv[2], nullptr, 10));
        if (mode == "engine" && argc == 4)
            return PlayLines(std::strtoull(argv[2], nullptr, 10), argv[3]);
        uint64_t lines = 200'000;
        if (mode == "--lines" && argc == 3)
            lines = std::strtoull(argv[2], nullptr, 10);
        else if (argc != 1)
            throw std::invalid_argument("usage: instruction_count_bench [--lines N]");
        // Zero lines would make PerLine divide by zero.
        if (lines == 0)
            throw std::invalid_argument("--lines takes a positive number");
        return RunParent(lines);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "instruction_count_bench: %s\n", error.what());
        return 1;
    }
}
