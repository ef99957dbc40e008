/*
 * Builds the transcript entries playback tests expect, in the text the recording device's Describe
 * gives, and runs the scripted playback harness. The constructor hooks the device's onCall so each
 * recorded call joins the transcript and ends the current run of dispatches. Dispatch, driven by
 * the scoped event pump, folds dispatches in a row into one "events xN" entry, then runs any
 * action set for that dispatch number.
 */
#include "ScriptedPlayback.h"

#include "playback/Playback.h"

#include <exception>
#include <utility>

namespace {
QString Described(const DeviceCall &call) { return QString::fromStdString(call.Describe()); }
}

Values Sequence(int first, int count)
{
    Values values;
    for (int i = 0; i < count; ++i)
        values << first + i;
    return values;
}

QString Open(int rateKHz)
{
    // The kHz setting becomes the Hz clock the device records, so 25 gives 25000.
    return Described(DeviceCall{"DACOutputOpen", ScriptedDevice, {}, rateKHz * 1000.0, {}, true});
}

QString SetCount(int count) { return Described(DeviceCall{"DACOutputSetCount", ScriptedDevice, {count}, 0, {}, true}); }

QString Frame(int frames, const Values &values)
{
    DeviceCall call{"DACOutputFrame", ScriptedDevice, {frames}, 0, {}, true};
    call.values.assign(values.begin(), values.end());
    return Described(call);
}

QString Pumps(int times) { return QStringLiteral("events x%1").arg(times); }

QStringList Start(int rateKHz) { return {Open(rateKHz), SetCount(8)}; }

QStringList Send(int count, int frames, const Values &values, int refusals)
{
    QStringList calls{SetCount(count)};
    // Runs refusals + 1 times: one frame call, then a repeat for each refusal, so refusals 2 gives
    // three identical entries.
    for (int i = 0; i <= refusals; ++i)
        calls << Frame(frames, values);
    return calls;
}

QString PlayCatching(int rateKHz)
{
    try {
        Play(rateKHz);
        return {};
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

ScriptedPlayback::ScriptedPlayback()
{
    device.onCall = [this](const DeviceCall &call) {
        transcript_ << Described(call);
        dispatchesInRow_ = 0;
    };
    DeviceIndex = ScriptedDevice;
    DataFileName.clear();
    StopRequested = false;
}

void ScriptedPlayback::ClearTranscript()
{
    transcript_.clear();
    dispatchesInRow_ = 0;
}

void ScriptedPlayback::StopAt(int dispatch)
{
    At(dispatch, [] { StopRequested = true; });
}

void ScriptedPlayback::Dispatch()
{
    // From the second dispatch in a row, the previous "events xN" entry is replaced, so three in a
    // row leave a single "events x3".
    if (dispatchesInRow_++ > 0)
        transcript_.removeLast();
    transcript_ << Pumps(dispatchesInRow_);
    // dispatches_ is not reset by ClearTranscript, so numbers given to At count from the harness's
    // construction.
    const auto action = actions_.find(++dispatches_);
    if (action != actions_.end())
        action->second();
}
