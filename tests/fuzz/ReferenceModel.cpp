/*
 * Splits a file's bytes into lines and each line into 16-bit values by the file rules, then
 * replays the engine's batching to list the device calls each line must bring. ReferenceEngine
 * carries the batch being collected (pending_, frames_, channels_) from one NextLine call to the
 * next. A line with the current values per frame joins the batch; a line with another count first
 * sends the batch. Send repeats a frame call while the queued answers say not ready, and gives up
 * after the refusal limit, counting each call as one second. Start reads no state and is called
 * once, before the first line.
 */
#include "ReferenceModel.h"

#include "playback/Playback.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The most values one batch holds; a line wider than this ends playback as LineTooWide.
constexpr size_t Slots = 8192;
constexpr uint16_t EndOfValues = 5000;
// Only this answer makes Send repeat a frame call; any other answer, error codes included, counts
// as accepted.
constexpr int32_t NotReady = 21;

// The whole of `text` as a number in `base`, or nothing; from_chars takes
// no sign for an unsigned type and stops at the first non-digit.
template <typename Number> std::optional<Number> WholeNumber(std::string_view text, int base)
{
    Number value {};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // from_chars on empty text reports an error too; the explicit check keeps the rule visible. A
    // partial read such as "12x" stops before the end, so the entry is invalid.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// An entry's 32-bit integer, or nothing when the entry is not valid.
std::optional<int64_t> EntryInteger(std::string_view entry)
{
    // Only leading spaces are skipped: " 7" reads 7, while "7 " fails because from_chars stops at
    // the space.
    while (!entry.empty() && entry.front() == ' ')
        entry.remove_prefix(1);
    // Prefixes are tried in this order, so "0x10" matches "0x" and not "x". A hex value up to
    // 0xFFFFFFFF is kept non-negative, so "$ff" reads 255.
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (!entry.starts_with(prefix))
            continue;
        const auto value = WholeNumber<uint64_t>(entry.substr(prefix.size()), 16);
        if (!value || *value > 0xFFFFFFFFu)
            return std::nullopt;
        return static_cast<int64_t>(*value);
    }
    // A sign with no digits leaves an empty entry, and WholeNumber rejects it.
    const bool negative = entry.starts_with('-');
    if (negative || entry.starts_with('+'))
        entry.remove_prefix(1);
    const auto magnitude = WholeNumber<uint64_t>(entry, 10);
    // The range is a signed 32-bit one: "-2147483648" is accepted, while "2147483648" is not.
    const uint64_t limit = negative ? uint64_t {1} << 31 : (uint64_t {1} << 31) - 1;
    if (!magnitude || *magnitude > limit)
        return std::nullopt;
    return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

DeviceCall Call(const char *function, int32_t device, std::vector<int64_t> args)
{
    DeviceCall call;
    call.function = function;
    call.device = device;
    call.args = std::move(args);
    return call;
}

}

std::vector<std::string_view> ReferenceLines(std::string_view bytes)
{
    // With no NUL, find returns npos and substr keeps every byte.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(bytes.substr(start, i - start));
        // CR LF counts as a single end. "a\r\rb" gives "a", "" and "b", because the two CRs are
        // separate ends.
        i += c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    // A final line end adds no empty line: "1\n" gives one line, while "1\n\n" gives two.
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

std::vector<uint16_t> ReferenceValues(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    std::vector<uint16_t> values;
    for (;;) {
        const size_t comma = line.find(',');
        // With no comma, substr(0, npos) takes the rest of the line as the last entry.
        const auto integer = EntryInteger(line.substr(0, comma));
        if (!integer)
            return values;
        // Only the low 16 bits are kept: -1 gives 65535 and 65536 gives 0. The marker test comes
        // after masking, so 70536 (5000 + 65536) also ends the line.
        const auto value = static_cast<uint16_t>(static_cast<uint64_t>(*integer) & 0xFFFF);
        if (value == EndOfValues)
            return values;
        values.push_back(value);
        // A trailing comma leaves an empty entry, and the next pass returns at it.
        if (comma == std::string_view::npos)
            return values;
        line.remove_prefix(comma + 1);
    }
}

ReferenceEngine::ReferenceEngine(std::vector<std::vector<uint16_t>> lines, int32_t device, std::deque<int32_t> answers)
    : lines_(std::move(lines)), device_(device), answers_(std::move(answers))
{
}

std::vector<DeviceCall> ReferenceEngine::Start(int clockRateSetting) const
{
    DeviceCall open = Call("DACOutputOpen", device_, {});
    open.clockHz = clockRateSetting * 1000.0;
    return {open, Call("DACOutputSetCount", device_, {8})};
}

ReferenceEngine::Step ReferenceEngine::NextLine()
{
    Step step;
    if (lines_.empty()) {
        step.ending = Ending::NoLines;
        return step;
    }
    const std::vector<uint16_t> &values = lines_[nextLine_];
    // lineNumber_ is the 1-based number of the line handled now; nextLine_ wraps to 0 after the
    // last line.
    lineNumber_ = nextLine_ + 1;
    nextLine_ = (nextLine_ + 1) % lines_.size();
    // The width test runs before any batching, so a too-wide line leaves the batch untouched.
    if (values.size() > Slots) {
        step.ending = Ending::LineTooWide;
        return step;
    }
    // channels_ starts at 8, the count Start sets. Any other count sends first, and Send runs even
    // with nothing pending: a first line of four values brings a set-count of 8 and a frame call
    // of 0 frames.
    if (values.size() == static_cast<size_t>(channels_))
        TakeSameCount(values, step);
    else
        StartNewCount(values, step);
    return step;
}

void ReferenceEngine::TakeSameCount(const std::vector<uint16_t> &values, Step &step)
{
    // A wide line that would not fit behind the frames collected so far
    // waits for them to go out first.
    if (pending_.size() + values.size() > Slots) {
        // The pending frames go out, and this line then starts the next batch.
        Send(channels_, step);
        if (step.ending != Ending::None)
            return;
    }
    pending_.insert(pending_.end(), values.begin(), values.end());
    // Lines of no values add frames but never fill the buffer, so frames_ stops at the int32
    // maximum instead of overflowing.
    if (frames_ < std::numeric_limits<int32_t>::max())
        ++frames_;
    // One more frame like this one would leave no free slot.
    if (pending_.size() + values.size() > Slots - 1)
        Send(static_cast<int32_t>(values.size()), step);
}

void ReferenceEngine::StartNewCount(const std::vector<uint16_t> &values, Step &step)
{
    // The old batch goes out with its own count; if the board refuses it, the new line is not
    // taken.
    Send(channels_, step);
    if (step.ending != Ending::None)
        return;
    pending_ = values;
    frames_ = 1;
    channels_ = static_cast<int32_t>(values.size());
}

void ReferenceEngine::Send(int32_t valuesPerFrame, Step &step)
{
    // Each send sets its count before the frame call.
    step.calls.push_back(Call("DACOutputSetCount", device_, {valuesPerFrame}));
    DeviceCall frame = Call("DACOutputFrame", device_, {frames_});
    frame.values = pending_;
    const int64_t limit = std::chrono::seconds(BoardRefusalLimit).count();
    // The first call, then its repeats for as long as the board refuses.
    for (int64_t repeats = 0;; ++repeats) {
        step.calls.push_back(frame);
        if (NextAnswer() != NotReady)
            break;
        if (repeats >= limit) {
            step.ending = Ending::BoardRefused;
            // On refusal the batch is kept, since the clear below is skipped.
            return;
        }
    }
    pending_.clear();
    frames_ = 0;
}

int32_t ReferenceEngine::NextAnswer()
{
    // Once the queued answers run out, every frame call is accepted.
    if (answers_.empty())
        return 0;
    const int32_t answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool SameCall(const DeviceCall &recorded, const DeviceCall &expected)
{
    // Null-pointer arguments are compared as well, so a call made with a null buffer does not
    // match one made with values.
    return recorded.function == expected.function && recorded.device == expected.device
        && recorded.args == expected.args && recorded.clockHz == expected.clockHz && recorded.values == expected.values
        && recorded.nullPointers == expected.nullPointers;
}
