// Random calls of the C interface with random arguments and buffers,
// against a board whose answers the input chooses: whatever the calls,
// each returns one of the statuses, a failure leaves its text and a
// success none, a board once stopped is not playing, and nothing crashes,
// leaks or hangs (the sanitizers' and libFuzzer's to catch).
//
// The input is read as a series of operations, each a byte choosing the
// function and then its arguments; the board's answers come first (the
// seed maker in this directory writes a few such series).
#include "FuzzSupport.h"
#include "device/Kestrix.h"
#include "device/KestrixBackend.h"
#include "device/KestrixChoice.h"
#include "libtarvex/BoardPlayback.h"
#include "libtarvex/FileValues.h"
#include "playback/PlaybackClock.h"
#include "tarvex.h"
#include "tests/support/PlayerReading.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A board that answers as the input chose, counting nothing but the
// frame answers it has given: a playback may run long between two
// operations, and a record of it would only grow.
class ScriptedBoard : public KestrixBackend {
public:
    explicit ScriptedBoard(FuzzedDataProvider &input)
        : mask_(input.ConsumeIntegral<uint8_t>()), productId_(input.ConsumeBool() ? 0x4001 : input.ConsumeIntegral<uint16_t>())
    {
        const int answers = input.ConsumeIntegralInRange(1, 8);
        for (int i = 0; i < answers; ++i)
            answers_.push_back(input.ConsumeBool() ? 0 : input.ConsumeBool() ? KestrixNotReady : input.ConsumeIntegral<int32_t>());
    }

    int32_t GetDevices() override { return mask_; }
    int32_t QueryDeviceInfo(int32_t, uint32_t *productId, void *, void *, void *, void *) override
    {
        *productId = productId_;
        return 0;
    }
    int32_t DACOutputOpen(int32_t, double *) override { return 0; }
    int32_t DACOutputSetCount(int32_t, int32_t) override { return 0; }
    int32_t DACOutputFrame(int32_t, int32_t, uint16_t *) override
    {
        return answers_[given_.fetch_add(1, std::memory_order_relaxed) % answers_.size()];
    }
    int32_t GenericVendorWrite(int32_t, int32_t, int32_t, int32_t, int32_t, void *) override { return 0; }

private:
    int32_t mask_;
    uint32_t productId_;
    std::vector<int32_t> answers_;
    std::atomic<uint64_t> given_{0};
};

ScratchFile &Scratch()
{
    static ScratchFile file;
    return file;
}

void CheckStatus(tarvex_status status, const char *function)
{
    Check(status >= TARVEX_OK && status <= TARVEX_ERROR_INTERNAL,
          [&] { return std::string(function) + " returned " + std::to_string(status); });
    const char *message = nullptr;
    tarvex_last_error(&message, nullptr, nullptr, nullptr);
    Check(message != nullptr && (status == TARVEX_OK) == (*message == '\0'), [&] {
        return std::string(function) + " returned " + std::to_string(status) + " with the text \"" +
               (message ? message : "(null)") + "\"";
    });
    Check(status != TARVEX_ERROR_INTERNAL, [&] { return std::string(function) + " failed inside: " + message; });
}

// The handle to act on: one that was opened, or any number at all.
tarvex_handle AnyHandle(FuzzedDataProvider &input, const std::vector<tarvex_handle> &opened)
{
    if (!opened.empty() && input.ConsumeBool())
        return opened[input.ConsumeIntegralInRange<size_t>(0, opened.size() - 1)];
    return input.ConsumeIntegral<uint8_t>();
}

int32_t AnyRate(FuzzedDataProvider &input)
{
    return input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 125) : input.ConsumeIntegralInRange(-3, 130);
}

// A playing time: short, until stopped, or not a time.
int64_t AnyTime(FuzzedDataProvider &input)
{
    static constexpr int64_t Times[] = {TARVEX_UNTIL_STOPPED, 1, 20, 0, -2};
    return Times[input.ConsumeIntegralInRange(0, 4)];
}

// The end marker, or its neighbour, which is an ordinary value.
uint16_t EndMarkerLike(FuzzedDataProvider &input) { return input.ConsumeBool() ? 5000 : 4999; }

struct Frames {
    std::vector<uint16_t> values;
    size_t valueCount = 0;  // as the caller says, up to the buffer's size or past it
    uint64_t frames = 0;
    int32_t perFrame = 0;
    bool null = false;
};

Frames AnyFrames(FuzzedDataProvider &input)
{
    Frames made;
    made.perFrame = input.ConsumeIntegralInRange(-1, 9);
    const size_t count = input.ConsumeIntegralInRange<size_t>(0, 64);
    for (size_t i = 0; i < count; ++i)
        made.values.push_back(input.ConsumeBool() ? EndMarkerLike(input) : input.ConsumeIntegral<uint16_t>());
    made.valueCount = input.ConsumeBool() ? made.values.size() : input.ConsumeIntegralInRange<size_t>(0, made.values.size());
    made.frames = input.ConsumeBool() && made.perFrame > 0 ? made.valueCount / static_cast<size_t>(made.perFrame)
                                                           : input.ConsumeIntegral<uint8_t>();
    made.null = input.ConsumeIntegralInRange(0, 15) == 0;
    return made;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    ScriptedBoard board(input);
    const ScopedKestrixBackend answering(board);
    // Ten milliseconds pass at each look at the clock, and a refused send
    // is repeated without sleeping: a board that never takes a batch ends
    // its playback after 3000 repeats, not 30 seconds.
    std::atomic<int64_t> ticks{0};
    const ScopedPlaybackClock clock([&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(10 * ticks++)); });
    const ScopedPlaybackPause noSleep([](std::chrono::nanoseconds) {});

    std::vector<tarvex_handle> opened;
    for (int operations = 0; operations < 40 && input.remaining_bytes() > 0; ++operations) {
        switch (input.ConsumeIntegralInRange(0, 12)) {
        case 0: {
            tarvex_handle handle = 0;
            const tarvex_status status = tarvex_open(input.ConsumeIntegralInRange(-2, 9), input.ConsumeIntegralInRange(0, 9) ? &handle : nullptr);
            CheckStatus(status, "tarvex_open");
            if (status == TARVEX_OK)
                opened.push_back(handle);
            break;
        }
        case 1:
            CheckStatus(tarvex_close(AnyHandle(input, opened)), "tarvex_close");
            break;
        case 2:
        case 3: {
            const Frames frames = AnyFrames(input);
            const tarvex_handle handle = AnyHandle(input, opened);
            const int32_t rate = AnyRate(input);
            const int64_t time = AnyTime(input);
            const uint16_t *values = frames.null ? nullptr : frames.values.data();
            // A blocking playback plays only for a while.
            if (input.ConsumeBool() && time > 0)
                CheckStatus(tarvex_play_frames(handle, values, frames.valueCount, frames.frames, frames.perFrame, rate, time), "tarvex_play_frames");
            else
                CheckStatus(tarvex_start_frames(handle, values, frames.valueCount, frames.frames, frames.perFrame, rate, time), "tarvex_start_frames");
            break;
        }
        case 4: {
            const std::string text = input.ConsumeRandomLengthString(200);
            Scratch().Write(text);
            CheckStatus(tarvex_start_file(AnyHandle(input, opened), Scratch().Path().c_str(), AnyRate(input), AnyTime(input)), "tarvex_start_file");
            break;
        }
        case 5:
            CheckStatus(tarvex_set_rate(AnyHandle(input, opened), AnyRate(input)), "tarvex_set_rate");
            break;
        case 6: {
            const tarvex_handle handle = AnyHandle(input, opened);
            const tarvex_status status = tarvex_stop(handle);
            CheckStatus(status, "tarvex_stop");
            tarvex_playback_state state{};
            if (status != TARVEX_ERROR_HANDLE && tarvex_state(handle, &state) == TARVEX_OK)
                Check(state.playing == 0, [] { return std::string("a board still plays after its stop"); });
            break;
        }
        case 7: {
            tarvex_playback_state state{};
            int32_t playing = 0;
            CheckStatus(tarvex_state(AnyHandle(input, opened), input.ConsumeBool() ? &state : nullptr), "tarvex_state");
            // Never a wait without a limit: a playback may run until stopped.
            const int32_t timeout = input.ConsumeIntegralInRange(-3, 2);
            CheckStatus(tarvex_wait(AnyHandle(input, opened), timeout == TARVEX_UNTIL_STOPPED ? 2 : timeout, &playing),
                        "tarvex_wait");
            break;
        }
        case 8: {
            const Frames frames = AnyFrames(input);
            uint64_t moved = 0;
            CheckStatus(tarvex_write(Scratch().Path().c_str(), frames.null ? nullptr : frames.values.data(), frames.valueCount,
                                     frames.frames, frames.perFrame, input.ConsumeIntegralInRange(0, 7), &moved),
                        "tarvex_write");
            break;
        }
        case 9: {
            const std::string text = input.ConsumeRandomLengthString(300);
            Scratch().Write(text);
            uint16_t *values = nullptr;
            uint32_t *counts = nullptr;
            uint64_t lines = 0;
            int32_t widest = 0;
            const bool withCounts = input.ConsumeBool();
            const tarvex_status status = tarvex_read(Scratch().Path().c_str(), &values, &lines, &widest, withCounts ? &counts : nullptr);
            CheckStatus(status, "tarvex_read");
            if (status == TARVEX_OK) {
                // The same as the loader and the player's parser, read whole
                // or in slices of a few bytes on several threads.
                const ReadValues expected = AsThePlayerReads(text);
                ReadValues read{static_cast<size_t>(widest), {}, expected.counts};
                if (values)
                    read.values.assign(values, values + lines * static_cast<uint64_t>(widest));
                if (withCounts)
                    read.counts.assign(counts, counts + lines);
                Check(lines == expected.counts.size() && read == expected, [] { return std::string("tarvex_read gives what the player does not read"); });
                const FileReading slices{input.ConsumeIntegralInRange<size_t>(1, 64), input.ConsumeIntegralInRange(1u, 3u)};
                FileValues sliced(Scratch().Path(), slices);
                const uint16_t *slicedValues = sliced.ReleaseValues();
                const uint32_t *slicedCounts = sliced.ReleaseCounts();
                Check(sliced.Lines() == lines && sliced.Widest() == read.widest &&
                          std::equal(read.values.begin(), read.values.end(), slicedValues) &&
                          std::equal(expected.counts.begin(), expected.counts.end(), slicedCounts),
                      [&] { return "read in slices of " + std::to_string(slices.sliceBytes) + " bytes, the values differ"; });
                tarvex_free(const_cast<uint16_t *>(slicedValues));
                tarvex_free(const_cast<uint32_t *>(slicedCounts));
            }
            tarvex_free(values);
            tarvex_free(counts);
            break;
        }
        case 10: {
            std::vector<std::string> texts;
            std::vector<const char *> waves;
            const int count = input.ConsumeIntegralInRange(0, 9);
            for (int i = 0; i < count; ++i)
                texts.push_back(input.ConsumeRandomLengthString(24));
            for (const std::string &text : texts)
                waves.push_back(input.ConsumeIntegralInRange(0, 20) ? text.c_str() : nullptr);
            uint16_t *values = nullptr;
            uint64_t frames = 0;
            char *messages = nullptr;
            const uint64_t lines = input.ConsumeBool() ? 0 : input.ConsumeIntegralInRange<uint64_t>(0, 3000);
            CheckStatus(tarvex_generate(waves.empty() ? nullptr : waves.data(), count, AnyRate(input), lines, &values, &frames, nullptr,
                                        input.ConsumeBool() ? &messages : nullptr),
                        "tarvex_generate");
            tarvex_free(values);
            tarvex_free(messages);
            break;
        }
        case 11: {
            Scratch().Write(input.ConsumeRandomLengthString(300));
            char *json = nullptr;
            CheckStatus(tarvex_check_json(Scratch().Path().c_str(), AnyRate(input), &json, nullptr), "tarvex_check_json");
            tarvex_free(json);
            break;
        }
        default: {
            tarvex_board_info rows[TARVEX_BOARD_INDICES];
            size_t count = 0;
            CheckStatus(tarvex_boards(rows, input.ConsumeIntegralInRange<size_t>(6, 9), &count), "tarvex_boards");
            break;
        }
        }
    }
    for (const tarvex_handle handle : opened)
        tarvex_close(handle);
    return 0;
}
