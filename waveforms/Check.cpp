/*
 * Checks a waveform file in two passes. ReadFindings diagnoses each line with DiagnoseLine,
 * counting lines by their number of values and recording findings by kind. CountSends then plays
 * the file through the playback engine itself, with SendCounter taking the device calls, and
 * counts each loop's frame sends and their sizes. PlaysAsWritten is false when a finding would
 * change what is played or the playback threw; CheckFile loads the file and runs CheckLoaded.
 */
#include "Check.h"

#include "InputFile.h"

#include "device/KestrixBackend.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/LineDiagnosis.h"
#include "playback/Playback.h"
#include "playback/WaveformFile.h"

#include <exception>
#include <utility>

namespace {

// Every finding is counted, but only the first ListedPerKind of each kind are kept as examples.
void Add(CheckResult &result, FindingKind kind, uint64_t line, size_t entry, std::string_view text,
         std::string why = {})
{
    Findings &findings = result.findings[static_cast<size_t>(kind)];
    if (findings.listed.size() < ListedPerKind)
        findings.listed.push_back({line, entry, std::string(text), std::move(why)});
    ++findings.count;
}

// Only the ends that are findings map to a kind; any other end gives none.
std::optional<FindingKind> EntryFinding(ValuesEnd end)
{
    switch (end) {
    case ValuesEnd::NotANumber:
        return FindingKind::NotANumber;
    case ValuesEnd::TextAfterNumber:
        return FindingKind::TextAfterNumber;
    case ValuesEnd::Beyond32Bits:
        return FindingKind::Beyond32Bits;
    case ValuesEnd::EndMarker:
        return FindingKind::EndMarker;
    default:
        return std::nullopt;
    }
}

// True when anything other than commas and spaces follows: ", x" holds text, " ,," does not.
bool HoldsText(std::string_view after) { return after.find_first_not_of(", ") != std::string_view::npos; }

// A line whose first entry ends the values plays as an empty line does: a
// frame without values, splitting the batches alike. It is told as one,
// with the reason, and nothing else about it.
void AddNoValues(CheckResult &result, uint64_t number, const LineDiagnosis &told)
{
    switch (told.end) {
    case ValuesEnd::NotANumber:
        return Add(result, FindingKind::NoValues, number, 1, told.entryText, "not_a_number");
    case ValuesEnd::TextAfterNumber:
        return Add(result, FindingKind::NoValues, number, 1, told.entryText, "text_after_number");
    case ValuesEnd::Beyond32Bits:
        return Add(result, FindingKind::NoValues, number, 1, told.entryText, "beyond_32_bits");
    case ValuesEnd::EndMarker:
        return Add(result, FindingKind::NoValues, number, 1, told.entryText, "end_marker");
    default:
        if (HoldsText(told.after))
            return Add(result, FindingKind::NoValues, number, 1, told.after, "blank_before_text");
        return Add(result, FindingKind::NoValues, number, 1, {}, "blank");
    }
}

void ReadLine(CheckResult &result, const WaveformFile &file, uint64_t index)
{
    const std::string_view line = file.Line(index);
    const uint64_t number = index + 1;
    if (line.empty()) {
        // Entry 0 marks a finding about the whole line; entries are otherwise counted from 1, as
        // told.entry + 1.
        Add(result, FindingKind::NoValues, number, 0, {}, "empty");
        ++result.linesByValues[0];
        return;
    }
    const LineDiagnosis told = DiagnoseLine(line, nullptr, 0);
    ++result.linesByValues[told.values];
    if (told.values == 0)
        return AddNoValues(result, number, told);
    // A line with too many values is still checked for the findings below.
    if (told.values > MostValuesPerLine)
        Add(result, FindingKind::TooLong, number, 0, LineTooLongMessage(file.FileName(), number, told.values));
    if (told.end == ValuesEnd::TrailingBlanks) {
        ++result.linesWithBlankEnds;
        result.blankEndEntries += told.blankEntries;
    }
    if (const std::optional<FindingKind> kind = EntryFinding(told.end))
        Add(result, *kind, number, told.entry + 1, told.entryText);
    // LineEnd means nothing followed the values; with any other end, leftover text is reported as
    // ignored.
    if (told.end != ValuesEnd::LineEnd && HoldsText(told.after))
        Add(result, FindingKind::IgnoredText, number, told.entry + 1, told.after);
}

// Takes the engine's device calls in place of a board, and notes each send
// under the loop of the file whose line made it.
class SendCounter : public KestrixBackend {
public:
    // linesDone is held by reference, so each send sees the count the event pump keeps raising.
    SendCounter(const uint64_t &linesDone, uint64_t linesPerLoop, std::vector<LoopSends> &loops)
        : linesDone_(linesDone), linesPerLoop_(linesPerLoop), loops_(loops)
    {
    }

    int32_t GetDevices() override { return 0; }
    int32_t QueryDeviceInfo(int32_t, uint32_t *, void *, void *, void *, void *) override { return 0; }
    int32_t DACOutputOpen(int32_t, double *) override { return 0; }
    int32_t DACOutputSetCount(int32_t, int32_t count) override
    {
        // Kept so that each later frame send is filed under this count and its frame number.
        count_ = count;
        return 0;
    }
    int32_t DACOutputFrame(int32_t, int32_t frames, uint16_t *) override
    {
        // With 100 lines, a send after 150 lines is filed under loop 1; one at 200 lines or more
        // is loop 2 and is dropped.
        const uint64_t loop = linesDone_ / linesPerLoop_;
        if (loop < loops_.size()) {
            ++loops_[loop].sends;
            ++loops_[loop].sizes[{count_, frames}];
        }
        return 0;
    }
    int32_t GenericVendorWrite(int32_t, int32_t, int32_t, int32_t, int32_t, void *) override { return 0; }

private:
    const uint64_t &linesDone_;
    uint64_t linesPerLoop_;
    std::vector<LoopSends> &loops_;
    int32_t count_ = 0;
};

// Plays two loops of the file through the engine itself, into a counter
// of sends rather than a board.
void CountSends(CheckResult &result, const WaveformFile &file)
{
    constexpr uint64_t Loops = 2;
    result.loops.assign(Loops, {});
    uint64_t linesDone = 0;
    // An empty file gets a divisor of 1, so no send divides by zero.
    SendCounter counter(linesDone, result.lines == 0 ? 1 : result.lines, result.loops);
    const ScopedKestrixBackend noBoard(counter);
    const ScopedEventPump countLines([&] {
        // The pump runs after every line; after two loops' worth of lines it sets StopRequested
        // and the playback ends.
        if (++linesDone == Loops * result.lines)
            StopRequested = true;
    });
    try {
        PlayLines(file, result.rateKhz);
    } catch (const std::exception &error) {
        // The error's text is kept and the loops cleared, so no partial counts are reported.
        result.playbackStops = error.what();
        result.loops.clear();
    }
}

}

bool CheckResult::PlaysAsWritten() const
{
    // NoValues is not among these kinds: a line without values plays as an empty frame.
    for (const FindingKind kind : {FindingKind::NotANumber, FindingKind::TextAfterNumber, FindingKind::Beyond32Bits,
                                   FindingKind::EndMarker, FindingKind::IgnoredText, FindingKind::TooLong}) {
        if (Of(kind).count > 0)
            return false;
    }
    return !playbackStops;
}

CheckResult ReadFindings(const WaveformFile &file, int rateKhz)
{
    CheckResult result;
    result.file = file.FileName();
    result.rateKhz = rateKhz;
    result.lines = file.LineCount();
    for (uint64_t i = 0; i < file.LineCount(); ++i)
        ReadLine(result, file, i);
    return result;
}

CheckResult CheckFile(const std::string &fileName, int rateKhz)
{
    return CheckLoaded(LoadInput(fileName), rateKhz);
}

CheckResult CheckLoaded(const WaveformFile &file, int rateKhz)
{
    CheckResult result = ReadFindings(file, rateKhz);
    CountSends(result, file);
    return result;
}
