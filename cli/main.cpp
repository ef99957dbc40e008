// tarvex-cli: plays and checks waveform files from a terminal or a script,
// on the same device access and playback as the window program.
#include "CheckReport.h"
#include "Console.h"
#include "ExitStatus.h"
#include "Generate.h"
#include "Options.h"
#include "Play.h"
#include "Plot.h"
#include "Scan.h"
#include "Version.h"
#include "device/LibrarySearchHardening.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool IsCommand(const CLI::App &app, const std::string &name)
{
    for (const CLI::App *command : app.get_subcommands({}))
        if (command->get_name() == name)
            return true;
    return false;
}

}

int main(int argc, char *argv[])
{
    KeepCurrentDirectoryOutOfLibrarySearch();
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char *> utf8Argv;
    for (std::string &argument : arguments)
        utf8Argv.push_back(argument.data());
    argc = static_cast<int>(utf8Argv.size());
    argv = utf8Argv.data();
    CLI::App app("Plays a waveform file on a Tarvex board, checks, generates and plots such files, from a terminal or a script.",
                 "tarvex-cli");
    app.set_version_flag("--version", std::string("tarvex-cli ") + TarvexVersion);
    CommandLine line;
    DescribeCommands(app, line);
    // CLI11 would only say that a command is missing.
    if (argc > 1 && argv[1][0] != '-' && !IsCommand(app, argv[1])) {
        std::fprintf(stderr, "tarvex-cli: unknown command \"%s\"; the commands are scan, play, check, generate and plot\n", argv[1]);
        return ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // Help and the version are printed and end well; anything else is a
        // usage error, told on stderr.
        const int status = app.exit(error, std::cout, std::cerr);
        return status == 0 ? ExitDone : ExitUsage;
    }
    try {
        if (app.got_subcommand("scan"))
            return RunScan();
        if (app.got_subcommand("play"))
            return RunPlay(line.play);
        if (app.got_subcommand("generate"))
            return RunGenerate(line.generate);
        if (app.got_subcommand("plot"))
            return RunPlot(line.plot);
        return RunCheck(line.check);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvex-cli: %s\n", error.what());
        return ExitFailed;
    }
}
