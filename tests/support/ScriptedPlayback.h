// Playing a file against the recording device with a scripted event pump,
// and the calls a test expects of it, described as the recording device
// describes what it receives.
#pragma once

#include "RecordingDevice.h"
#include "playback/EventPump.h"
#include "playback/PlaybackClock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

using Values = QList<int>;

// `count` values from `first` on, each one more than the one before.
Values Sequence(int first, int count);

// The device index and the clock setting (kHz) a scripted playback plays at.
inline constexpr int32_t ScriptedDevice = 3;
inline constexpr int ScriptedRateKHz = 25;

// ---- The expected transcript ----

QString Open(int rateKHz = ScriptedRateKHz);
QString SetCount(int count);
QString Frame(int frames, const Values &values = {});
// A run of `times` event dispatches with no device call between them.
QString Pumps(int times);
// What every playback starts with: the output opened, and a count of 8 set.
QStringList Start(int rateKHz = ScriptedRateKHz);
// A send: the count, then the frame call and `refusals` identical repeats.
QStringList Send(int count, int frames, const Values &values = {}, int refusals = 0);

// Plays DataFileName; gives the error's message, empty when there is none.
QString PlayCatching(int rateKHz = ScriptedRateKHz);

// While it lives, the recording device answers, and every event dispatch
// goes into the transcript beside the device calls, then runs what the test
// set for it; each reading of the playback's clock is a second after the
// one before.
class ScriptedPlayback {
public:
    // Also sets the globals as a test starts: DeviceIndex to ScriptedDevice,
    // no data file chosen, no stop requested.
    ScriptedPlayback();

    RecordingDevice device;

    // Device calls and event dispatches in the order they happened; a run
    // of dispatches with no call between them is one entry.
    const QStringList &Transcript() const { return transcript_; }
    void ClearTranscript();

    // Runs `action` at the n-th dispatch (from 1), counting the dispatches
    // of nested playbacks too.
    void At(int dispatch, std::function<void()> action) { actions_[dispatch] = std::move(action); }
    void StopAt(int dispatch);

private:
    void Dispatch();

    QStringList transcript_;
    int dispatchesInRow_ = 0;
    int dispatches_ = 0;
    std::map<int, std::function<void()>> actions_;
    int64_t clockSeconds_ = 0;
    const ScopedEventPump pump_{[this] { Dispatch(); }};
    const ScopedPlaybackClock clock_{
        [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(clockSeconds_++)); }};
};
