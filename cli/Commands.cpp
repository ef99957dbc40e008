/*
 * Parses the UTF-8 arguments with CLI11 and runs the one command given. ParseAndRun builds an argv
 * that points into the strings, describes the commands into a CommandLine, rejects an unknown
 * first word itself, then parses and hands off to RunCommand, which turns any exception into
 * ExitFailed. RunCommandLine then signals that the command has finished, whatever its status.
 */
#include "Commands.h"

#include "CheckCommand.h"
#include "Console.h"
#include "ExitStatus.h"
#include "GenerateCommand.h"
#include "Options.h"
#include "Play.h"
#include "Plot.h"
#include "Scan.h"
#include "Version.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <sstream>

namespace {

bool IsCommand(const CLI::App &app, const std::string &name)
{
    for (const CLI::App *command : app.get_subcommands({}))
        if (command->get_name() == name)
            return true;
    return false;
}

int RunCommand(const CLI::App &app, const CommandLine &line)
{
    try {
        if (app.got_subcommand("scan"))
            return RunScan();
        if (app.got_subcommand("play"))
            return RunPlay(line.play);
        if (app.got_subcommand("generate"))
            return RunGenerate(line.generate);
        if (app.got_subcommand("plot"))
            return RunPlot(line.plot);
        // DescribeCommands requires exactly one command, so when none of the four above matched,
        // the command is check.
        return RunCheck(line.check);
    } catch (const std::exception &error) {
        Tell(error.what());
        return ExitFailed;
    }
}

int ParseAndRun(std::vector<std::string> &arguments)
{
    // These pointers point into the strings of `arguments`. That is why `arguments` is taken by
    // non-const reference, and it must outlive the parse.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    const int argc = static_cast<int>(argv.size());
    CLI::App app("Plays a waveform file on a Tarvex board, checks, generates and plots such files, from a terminal or a script.",
                 "tarvex-cli");
    app.set_version_flag("--version", std::string("tarvex-cli ") + TarvexVersion);
    CommandLine line;
    DescribeCommands(app, line);
    // CLI11 would only say that a command is missing.
    if (argc > 1 && argv[1][0] != '-' && !IsCommand(app, argv[1])) {
        // Only a first word that does not start with '-' is tested here, so --help and --version
        // still reach CLI11. A misspelt command such as "plya" ends here with ExitUsage.
        Tell(std::string("unknown command \"") + argv[1] + "\"; the commands are scan, play, check, generate and plot");
        return ExitUsage;
    }
    try {
        app.parse(argc, argv.data());
    } catch (const CLI::ParseError &error) {
        // Help and the version are printed and end well; anything else is a
        // usage error, told on stderr.
        std::ostringstream out, err;
        const int status = app.exit(error, out, err);
        WriteText(stdout, out.str());
        WriteText(stderr, err.str());
        return status == 0 ? ExitDone : ExitUsage;
    }
    return RunCommand(app, line);
}

}

int RunCommandLine(std::vector<std::string> arguments)
{
    const int status = ParseAndRun(arguments);
    // Whatever the command did, it has finished: a closing console need
    // not wait any longer for it.
    StopRequestHandled();
    return status;
}
