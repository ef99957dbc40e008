// Arbitrary bytes as a data file: loading must split them into the lines
// the file rules give, and parsing each line (and the bytes as one line)
// must yield the values the entry rules give, storing none past the room
// it is given.
#include "FuzzSupport.h"
#include "ReferenceModel.h"
#include "playback/LineDiagnosis.h"
#include "playback/LineParser.h"
#include "playback/WaveformFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

ScratchFile &Scratch()
{
    static ScratchFile file;
    return file;
}

std::string Shown(std::string_view text) { return '"' + std::string(text.substr(0, 80)) + '"'; }

// Parses `line` from a heap copy of exactly its size, into heap room of
// exactly `capacity` values, so the address sanitizer sees any step past
// either; checks the count and the values stored against the rules.
void CheckParse(std::string_view line, size_t capacity, const std::vector<uint16_t> &expected)
{
    const auto text = std::make_unique_for_overwrite<char[]>(line.size());
    std::copy(line.begin(), line.end(), text.get());
    const auto room = capacity ? std::make_unique_for_overwrite<uint16_t[]>(capacity) : nullptr;

    const size_t count = ParseLine(std::string_view(text.get(), line.size()), room.get(), capacity);

    Check(count == expected.size(), [&] {
        return "line " + Shown(line) + " yields " + std::to_string(expected.size()) + " values, the parser counted "
            + std::to_string(count);
    });
    const size_t stored = std::min(count, capacity);
    Check(std::equal(room.get(), room.get() + stored, expected.begin()),
        [&] { return "line " + Shown(line) + ": a stored value differs"; });
}

// The diagnosis that check gives must come from the same parse: the same
// values, the entry it names the one after the last value, and the text it
// quotes the line's own, up to its end or its first NUL.
void CheckDiagnosisAgrees(std::string_view line, const std::vector<uint16_t> &expected)
{
    std::vector<uint16_t> values(expected.size());
    const LineDiagnosis told = DiagnoseLine(line, values.data(), values.size());
    Check(told.values == expected.size() && values == expected,
        [&] { return "line " + Shown(line) + ": the diagnosis yields other values than the parse"; });
    Check(told.entry == told.values,
        [&] { return "line " + Shown(line) + ": the diagnosis names entry " + std::to_string(told.entry); });
    const std::string_view read = line.substr(0, line.find('\0'));
    const std::string_view tail = read.substr(read.size() - std::min(read.size(), told.entryText.size() + told.after.size()));
    Check(told.entryText.data() == tail.data() || told.entryText.empty(),
        [&] { return "line " + Shown(line) + ": the quoted entry is not where the line's values end"; });
    Check(std::string(told.entryText) + std::string(told.after) == tail && (told.end != ValuesEnd::LineEnd || told.after.empty()),
        [&] { return "line " + Shown(line) + ": the quoted entry and the text after it are not the line's end"; });
}

void CheckLineParses(std::string_view line)
{
    const std::vector<uint16_t> expected = ReferenceValues(line);
    CheckParse(line, expected.size(), expected);  // room for every value
    CheckParse(line, 8, expected);                // a frame's usual room
    CheckParse(line, 0, expected);                // no room at all
    CheckDiagnosisAgrees(line, expected);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    Scratch().Write(bytes);

    const WaveformFile file = WaveformFile::Load(Scratch().Path());

    const std::vector<std::string_view> expected = ReferenceLines(bytes);
    Check(file.LineCount() == expected.size(), [&] {
        return "the file has " + std::to_string(expected.size()) + " lines, the loader found "
            + std::to_string(file.LineCount());
    });
    for (uint64_t i = 0; i < file.LineCount(); ++i) {
        const std::string_view line = file.Line(i);
        Check(line == expected[i],
            [&] { return "line " + std::to_string(i + 1) + " reads " + Shown(line) + ", not " + Shown(expected[i]); });
        CheckLineParses(line);
    }
    try {
        file.Line(file.LineCount());
        Broken("a line past the last was fetched");
    } catch (const std::out_of_range &) {
    }

    // The raw bytes as one line: line ends and NULs inside it included.
    CheckLineParses(bytes);
    return 0;
}
