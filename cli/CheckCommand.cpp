/*
 * Runs check: it judges one file at the given rate, prints the report as text or JSON, and exits
 * failed on a read error or when some frame plays otherwise than it reads.
 */
#include "CheckCommand.h"

#include "Console.h"
#include "ExitStatus.h"
#include "waveforms/CheckReport.h"

#include <cstdio>
#include <exception>

int RunCheck(const CheckOptions &options)
{
    CheckResult result;
    try {
        result = CheckFile(options.file, options.rateKhz);
    } catch (const std::exception &error) {
        Tell(error.what());
        return ExitFailed;
    }
    const std::string report = options.json ? CheckJson(result) : CheckText(result);
    WriteText(stdout, report);
    return result.PlaysAsWritten() ? ExitDone : ExitFailed;
}
