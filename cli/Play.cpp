#include "Play.h"

#include "Console.h"
#include "ConsolePump.h"
#include "ExitStatus.h"
#include "waveforms/InputFile.h"
#include "playback/PauseTimer.h"
#include "Scan.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/RefusalWait.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

std::optional<int> ChooseBoard(const PlayOptions &options)
{
    const Detection detection = DetectDevices();
    const std::optional<int> index = ChoosePlayable(detection, options.device);
    if (!index) {
        Tell(options.device ? "device " + std::to_string(*options.device) + " cannot be played; the scan found:"
                            : std::string("no board that can play was found; the scan found:"));
        WriteText(stderr, DescribeDetection(detection));
    }
    return index;
}

// The simulated board's underruns, which show whether the pauses between
// refused sends kept its queue from running dry; nothing for a real board,
// which does not tell.
std::string Underruns()
{
    const SimulatedBoard *board = ActiveSimulatedBoard();
    if (!board)
        return {};
    const uint64_t underruns = board->State().underruns;
    return ", " + std::to_string(underruns) + (underruns == 1 ? " underrun" : " underruns") +
           " (the simulated board's queue ran dry)";
}

}

int RunPlay(const PlayOptions &options)
{
    // Standard input is read to its end before anything else, so the board
    // is not opened while a program writing it is still at work; until
    // then Ctrl-C ends tarvex-cli as it ends any program.
    std::optional<WaveformFile> piped;
    if (IsStandardInput(options.file))
        piped.emplace(LoadInput(options.file));
    // Caught from the start, so that a stop during detection ends playback
    // after its first line rather than ending the program mid-call.
    CatchStopRequests();
    const std::optional<int> board = ChooseBoard(options);
    if (!board)
        return ExitNoBoard;
    if (ActiveKestrixChoice().source != KestrixSource::MakersLibrary)
        Tell(WhoAnswers());

    DeviceIndex = *board;
    DataFileName = options.file;
    const SteadyClock::time_point start = SteadyClock::now();
    std::unique_ptr<StatusLine> status;
    if (!options.quiet && IsTerminal(stderr))
        status = std::make_unique<StatusLine>(stderr, start);
    std::optional<SteadyClock::time_point> deadline;
    if (options.duration)
        deadline = start + *options.duration;
    ConsolePump pump(StopRequestFlag(), deadline, status.get());
    const ScopedEventPump installed([&pump] { pump(); });
    // Unless asked to spin, the engine sleeps between refused sends
    // instead of repeating them at once.
    std::optional<PauseTimer> timer;
    std::optional<ScopedRefusalWait> pauses;
    if (!options.spin) {
        timer.emplace();
        pauses.emplace([&timer](std::chrono::nanoseconds pause) { timer->Pause(pause); });
    }

    int result = ExitDone;
    try {
        if (piped)
            PlayLines(*piped, options.rateKhz);
        else
            Play(options.rateKhz);
    } catch (const std::exception &error) {
        if (status)
            status->Erase();
        Tell(error.what());
        result = ExitFailed;
    }
    if (status)
        status->Erase();
    if (result == ExitDone || pump.Lines() > 0)
        Tell(SummaryText(pump.Lines(), LatestPlaybackTally(), SteadyClock::now() - start) + Underruns());
    return result;
}
