/*
 * Runs generate. It plans the waves and the loop's length, and refuses to overwrite an existing
 * file without --force. It then streams the lines into an OutputFile, which is committed only if
 * no stop was requested, so a stopped run leaves no file behind.
 */
#include "GenerateCommand.h"

#include "Console.h"
#include "ExitStatus.h"
#include "waveforms/Generate.h"
#include "waveforms/OutputFile.h"

#include <atomic>
#include <exception>
#include <string>

int RunGenerate(const GenerateOptions &options)
{
    // The planner takes hertz, so a rate of 125 kHz becomes 125000 Hz.
    const uint64_t rateHz = static_cast<uint64_t>(options.rateKhz) * 1000;
    GeneratePlan made;
    try {
        made = PlanGenerate(options.waves, rateHz, options.lines);
    } catch (const UsageError &error) {
        Tell(error.what());
        return ExitUsage;
    }
    // Each note about a frequency the loop's length moved goes to stderr before anything is
    // written.
    for (const std::string &moved : made.loop.moved)
        Tell(moved);

    const std::string path = options.output.empty() ? StandardOutputArgument : options.output;
    if (path != StandardOutputArgument && !options.force && OutputFile::Exists(path)) {
        Tell('"' + path + "\" exists already; give --force to overwrite it");
        return ExitFailed;
    }
    // A stop leaves no file behind: the temporary one is removed.
    CatchStopRequests();
    const std::atomic<bool> &stop = StopRequestFlag();
    int status = ExitDone;
    try {
        OutputFile output(path, options.force);
        const GeneratedLines lines = GenerateLines(made.waves, made.loop, [&](std::string_view piece) {
            output.Write(piece);
            // Each piece is written first, and then the negated stop flag is returned, so
            // generating goes on until a stop is requested.
            return !stop.load();
        });
        // The flag is read again here to choose between the two endings. After a stop, Commit is
        // skipped and the run ends with ExitFailed.
        if (stop.load()) {
            Tell(output.IsStandardOutput() ? "stopped" : "stopped; \"" + path + "\" was not written");
            status = ExitFailed;
        } else {
            output.Commit();
            if (lines.endMarkersMoved > 0)
                Tell(std::to_string(lines.endMarkersMoved) +
                     (lines.endMarkersMoved == 1 ? " value of 5000, the end marker, was" : " values of 5000, the end marker, were") +
                     " written as 4999 or 5001, whichever is nearer");
        }
    } catch (const std::exception &error) {
        Tell(error.what());
        status = ExitFailed;
    }
    return status;
}
