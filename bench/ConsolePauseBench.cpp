// What tarvex-cli play costs the machine while the simulated board's queue
// is full: the processor time of the whole process per second of playback,
// pausing between refused sends (the default) and repeating them at once
// (--spin), run in turn in one run at 1, 10 and 125 kHz; then a long run at
// 125 kHz, alone and with a process keeping the other core busy, for the
// simulated board's underruns.
//
//   console_pause_bench [--seconds N] [--rounds N] [--soak N] [--cli PATH] [--file PATH]
#include "Statistics.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The children get this process's environment unchanged.
extern char **environ;

namespace {

struct Settings {
    // Each figure is set by an option of the same meaning in ReadSettings; the file paths default
    // to values fixed at build time.
    int seconds = 10;  // each measured playback
    int rounds = 3;
    int soakSeconds = 60;
    std::string cli = TARVEX_CLI_PATH;
    std::string file = TARVEX_SINE_PATH;
};

struct Played {
    double processorSeconds = 0;  // user and system time of the process
    double playedSeconds = 0;     // as its summary gives it
    uint64_t refusals = 0;
    uint64_t underruns = 0;
};

[[noreturn]] void Fail(const std::string &what) { throw std::runtime_error(what); }

// Runs tarvex-cli play and reads its summary from stderr; the processor
// time is the child's own, from wait4.
Played Play(const Settings &settings, int rateKhz, int seconds, bool spin)
{
    // The run length is passed as a number of seconds with an "s" suffix.
    std::vector<std::string> arguments{settings.cli, "play", settings.file, "--rate", std::to_string(rateKhz),
                                       "--for", std::to_string(seconds) + "s", "--quiet"};
    if (spin)
        arguments.push_back("--spin");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int ends[2];
    if (pipe(ends) != 0)
        Fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's stderr goes to the pipe, since the summary is read from there; its stdout
    // stays this process's.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, settings.cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        Fail("Cannot start " + settings.cli + ": " + std::strerror(error));
    }
    std::string output;
    char buffer[4096];
    // Reads until end-of-file before wait4, so a child writing much to stderr cannot block on a
    // full pipe.
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    rusage usage{};
    // wait4 also gives the resource use of this one child; any exit other than a normal 0 fails
    // with all it wrote.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("tarvex-cli play failed:\n" + output);

    // The three captures are the refusal count, the played seconds and the underruns; "underruns?"
    // takes the singular as well.
    static const std::regex summary(R"((\d+) board refusals \(not-ready answers\), ([0-9.]+) s, (\d+) underruns?)");
    std::smatch found;
    if (!std::regex_search(output, found, summary))
        Fail("no summary with underruns from tarvex-cli play (is the simulated board answering?):\n" + output);
    Played played;
    // Seconds and microseconds are summed separately: 1 s 600000 µs user and 0 s 700000 µs system
    // give 1 + 1.3 = 2.3 s.
    played.processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    played.refusals = std::stoull(found[1]);
    played.playedSeconds = std::stod(found[2]);
    played.underruns = std::stoull(found[3]);
    return played;
}

std::string LoadAverage()
{
    double loads[3] = {};
    if (getloadavg(loads, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
    return text;
}

// A process that keeps one core busy until it is ended.
class BusyCore {
public:
    BusyCore()
    {
        // The child spins here for good and never leaves the constructor; only the destructor's
        // SIGKILL ends it.
        pid_ = fork();
        if (pid_ == 0) {
            static volatile bool busy = true;
            while (busy) {
            }
        }
        if (pid_ < 0)
            Fail(std::string("fork: ") + std::strerror(errno));
    }
    ~BusyCore()
    {
        // The child is reaped after the kill so that it does not stay behind as a zombie.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyCore(const BusyCore &) = delete;
    BusyCore &operator=(const BusyCore &) = delete;

private:
    pid_t pid_ = -1;
};

Settings ReadSettings(int argc, char *argv[])
{
    Settings settings;
    // Options come in name-value pairs; a lone last argument is ignored, and std::stoi throws on a
    // non-number, which main reports.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--seconds")
            settings.seconds = std::stoi(value);
        else if (option == "--rounds")
            settings.rounds = std::stoi(value);
        else if (option == "--soak")
            settings.soakSeconds = std::stoi(value);
        else if (option == "--cli")
            settings.cli = value;
        else if (option == "--file")
            settings.file = value;
        else
            Fail("unknown option " + option);
    }
    return settings;
}

void Soak(const Settings &settings, const char *what)
{
    // The soak always plays at 125 kHz and pausing, never with --spin.
    const Played played = Play(settings, 125, settings.soakSeconds, false);
    std::printf("%d s at 125 kHz, pausing, %s: %llu %s, %llu refusals, %.2f %% of one core (load %s)\n",
                settings.soakSeconds, what, static_cast<unsigned long long>(played.underruns),
                played.underruns == 1 ? "underrun" : "underruns",
                static_cast<unsigned long long>(played.refusals),
                100 * played.processorSeconds / played.playedSeconds, LoadAverage().c_str());
}

}  // namespace

int main(int argc, char *argv[])
{
    try {
        const Settings settings = ReadSettings(argc, argv);
        std::printf("tarvex-cli play %s, %d s a run, %d rounds; load average at the start %s\n",
                    settings.file.c_str(), settings.seconds, settings.rounds, LoadAverage().c_str());
        const int rates[] = {1, 10, 125};
        // Processor share per second of playback, by rate and by whether it spins.
        std::map<std::pair<int, bool>, std::vector<double>> shares;
        std::map<std::pair<int, bool>, std::vector<double>> refusalsPerSecond;
        std::map<std::pair<int, bool>, uint64_t> underruns;
        for (int round = 0; round < settings.rounds; ++round) {
            for (int rate : rates) {
                // Which of the two goes first alternates from round to round.
                for (int turn = 0; turn < 2; ++turn) {
                    // Round 0 runs pausing first, round 1 --spin first, and so on, so that neither
                    // order always meets the machine in the same state.
                    const bool spin = (turn + round) % 2 == 1;
                    const Played played = Play(settings, rate, settings.seconds, spin);
                    // A percentage of one core: 0.2 s of processor over 10 s played gives 2.
                    shares[{rate, spin}].push_back(100 * played.processorSeconds / played.playedSeconds);
                    refusalsPerSecond[{rate, spin}].push_back(static_cast<double>(played.refusals) /
                                                              played.playedSeconds);
                    // Underruns are summed over the rounds rather than summarised.
                    underruns[{rate, spin}] += played.underruns;
                }
            }
        }
        std::printf("%-8s %-8s %-32s %-30s %s\n", "rate", "sends", "% of one core a playback second",
                    "refusals a second", "underruns");
        for (int rate : rates) {
            for (bool spin : {false, true}) {
                std::printf("%3d kHz  %-8s %-32s %-30s %llu\n", rate, spin ? "--spin" : "pausing",
                            WithRange(Summarise(shares[{rate, spin}]), 2).c_str(),
                            WithRange(Summarise(refusalsPerSecond[{rate, spin}]), 0).c_str(),
                            static_cast<unsigned long long>(underruns[{rate, spin}]));
            }
        }
        double worst = 0;
        // Only the pausing runs count towards the worst share; the result is printed against its
        // target but does not change the exit code.
        for (int rate : rates)
            worst = std::max(worst, Summarise(shares[{rate, false}]).median);
        std::printf("pausing, the highest median share at any rate: %.2f %% of one core (target at most 3 %%)\n", worst);

        Soak(settings, "alone");
        {
            // The block ends the busy process as soon as the second soak is done, before the final
            // load average is read.
            const BusyCore busy;
            Soak(settings, "with a process keeping another core busy");
        }
        std::printf("load average at the end %s\n", LoadAverage().c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "console_pause_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
