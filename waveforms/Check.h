// tarvex-cli check: what playing a file will do, found by the loader, the
// parser and the engine that play it, with no board.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class FindingKind {
    NotANumber,       // an entry that is not a number ends the values
    TextAfterNumber,  // a space or other character after a number ends them
    Beyond32Bits,     // a number beyond 32 bits ends them
    EndMarker,        // a value whose low 16 bits are 5000 ends them
    IgnoredText,      // text after the end of the values, which playback ignores
    TooLong,          // more values than a frame holds: playback stops there
    NoValues,         // a line that plays as a frame without values: empty, or its first entry ends them
};
inline constexpr size_t FindingKinds = 7;

// Only this many findings of each kind are listed; the rest are counted.
inline constexpr size_t ListedPerKind = 20;

struct Finding {
    uint64_t line = 0;   // from 1
    size_t entry = 0;    // from 1; 0 where no entry is meant
    std::string text;    // the entry as written, the ignored text, or the message
    // NoValues: why the line yields none, "empty", "blank" (blank entries
    // only), "blank_before_text" (text is what follows the blank first
    // entry), or the key of the kind of entry that ends the values.
    std::string why;
};

struct Findings {
    std::vector<Finding> listed;
    uint64_t count = 0;
};

struct BatchSize {
    int32_t valuesPerFrame = 0;
    int32_t frames = 0;
    auto operator<=>(const BatchSize &) const = default;
};

// The batches the engine sends while it plays one loop of the file.
struct LoopSends {
    uint64_t sends = 0;
    std::map<BatchSize, uint64_t> sizes;  // how many sends of each size
};

struct CheckResult {
    std::string file;
    int rateKhz = 0;
    uint64_t lines = 0;
    std::map<size_t, uint64_t> linesByValues;  // values a line yields -> lines that yield that many
    uint64_t linesWithBlankEnds = 0;          // lines whose values end in blank entries only
    uint64_t blankEndEntries = 0;
    std::array<Findings, FindingKinds> findings;
    std::optional<std::string> playbackStops;  // the error with which playing it stops
    std::vector<LoopSends> loops;              // the first loop and the one after it

    const Findings &Of(FindingKind kind) const { return findings[static_cast<size_t>(kind)]; }
    double LoopSeconds() const { return static_cast<double>(lines) / (rateKhz * 1000.0); }
    // No finding means a frame plays otherwise than it reads.
    bool PlaysAsWritten() const;
};

// Loads and reads the file (standard input for "-"); throws, with the
// message the window's error box shows, when it cannot be read.
CheckResult CheckFile(const std::string &file, int rateKhz);

class WaveformFile;
// What CheckFile tells, of a file already loaded.
CheckResult CheckLoaded(const WaveformFile &file, int rateKhz);

// The findings of every line of a loaded file, without playing it: what
// CheckFile tells but the batches and where playing stops.
CheckResult ReadFindings(const WaveformFile &file, int rateKhz);
