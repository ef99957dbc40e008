// The built-in stand-in for a Tarvex board, answering the device library
// calls where no maker's library is installed: one board, product ID 0x4001,
// at index 0, whose DAC output drains a queue of frames in real time at its
// clock. There are no threads and no timers: at every call the board works
// out from the elapsed time how many frames it has played since the last.
#pragma once

#include "Kestrix.h"
#include "KestrixBackend.h"
#include "PlayedFrameTrace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// What a user would want to see of the board.
struct SimulatedBoardState {
    std::array<uint16_t, DacCount> dacValues{};  // the value now on each DAC
    uint64_t framesPlayed = 0;
    uint64_t underruns = 0;        // how often the queue ran dry while frames were owed
    double clockHz = 0;            // 0 until a clock is set
    bool outputOpen = false;
    std::size_t queuedValues = 0;  // the queue's fill, in values
    std::size_t queueCapacity = 0; // in values
    uint64_t queuedFrames = 0;
    int32_t latestValuesPerFrame = 0;  // of the latest batch taken
    // Sends of no frames were taken, and none of any frames: what a program
    // sends that is collecting frames of no values, which never fill a batch.
    bool onlyEmptySends = false;
};

class SimulatedBoard : public KestrixBackend {
public:
    // Monotonic time in nanoseconds; tests give their own so they never sleep.
    using Clock = std::function<int64_t()>;

    static constexpr int32_t ProductId = 0x4001;
    static constexpr int32_t PresentDevices = 0x1;  // one board, at index 0
    // The queue holds this many values. A frame of 0 values takes no room
    // but still one clock period to play.
    static constexpr std::size_t QueueCapacity = 65536;
    // The fastest clock the board has: its master clock, divisor 1.
    static constexpr double MaxClockHz = KestrixMasterClockHz;

    // Result codes, in the Windows style of the board's not-ready 21.
    static constexpr int32_t Success = 0;
    static constexpr int32_t NoDevice = 1167;          // ERROR_DEVICE_NOT_CONNECTED: no board at that index
    static constexpr int32_t InvalidParameter = 87;    // ERROR_INVALID_PARAMETER: refused, nothing changed
    static constexpr int32_t NotSupported = 50;        // ERROR_NOT_SUPPORTED: a vendor request the board does not know

    explicit SimulatedBoard(Clock now = SteadyNanoseconds);

    int32_t GetDevices() override;
    int32_t QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d) override;
    int32_t DACOutputOpen(int32_t device, double *clockHz) override;
    int32_t DACOutputSetCount(int32_t device, int32_t count) override;
    int32_t DACOutputFrame(int32_t device, int32_t frames, uint16_t *values) override;
    int32_t GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length, void *data) override;

    // Plays whatever is due by now; a window polling the board calls this so
    // it sees the queue drain after the program stops sending.
    void Advance();

    SimulatedBoardState State() const;
    // Recently played frames, oldest first, for a scope view.
    std::vector<TracedFrame> RecentFrames() const { return trace_.Frames(); }

    static int64_t SteadyNanoseconds();

private:
    // Frames taken by one DACOutputFrame call. Only the values that reach a
    // DAC are kept; all of them count towards the queue's fill.
    struct Batch {
        int32_t valuesPerFrame = 0;
        uint64_t frames = 0;
        uint64_t nextFrame = 0;        // the first not yet played
        std::vector<uint16_t> kept;    // KeptPerFrame() values per frame
        std::size_t KeptPerFrame() const;
    };

    static bool IsPresent(int32_t device) { return device == 0; }
    void AdvanceTo(int64_t nowNs);
    void SetClock(double hz, int64_t nowNs);
    void Play(uint64_t ticks);
    void PlayFrom(Batch &batch, uint64_t frames);
    void Enqueue(int32_t frames, const uint16_t *values);

    Clock now_;
    double clockHz_ = 0;
    bool outputOpen_ = false;
    // Ticks are counted from the anchor, the moment the clock last changed,
    // so that rounding does not drift however often the board is asked.
    int64_t anchorNs_ = 0;
    uint64_t ticksSinceAnchor_ = 0;

    int32_t valuesPerFrame_ = 0;
    std::deque<Batch> queue_;
    std::size_t queuedValues_ = 0;
    uint64_t queuedFrames_ = 0;
    int32_t latestValuesPerFrame_ = 0;

    std::array<uint16_t, DacCount> dacs_{};
    uint64_t framesPlayed_ = 0;
    uint64_t underruns_ = 0;
    bool anyFrameTaken_ = false;
    bool emptySendTaken_ = false;
    bool ranDry_ = false;  // the queue is empty and a tick has already found it so

    PlayedFrameTrace trace_;
};
