// Loading a large waveform file: time and peak memory of the engine's
// loader, against one plain read of the whole file into memory (the floor)
// and against a straightforward Qt load of its lines into a QStringList
// through a QTextStream. Each load runs in a fresh child process of its own,
// so that its peak resident memory is its own. The file is read once before
// the first round so that every load finds it in the page cache.
//
//   load_bench [--megabytes N] [--rounds R]
#include "ChildProcess.h"
#include "ProcessProbe.h"
#include "Statistics.h"
#include "Waveforms.h"
#include "playback/WaveformFile.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double TargetOverPlainRead = 1.5;
constexpr double TargetUnderQStringList = 5;
constexpr int BytesPerLineAllowed = 8;
constexpr double PageKib = 4;

struct Options {
    uint64_t megabytes = 256;
    int rounds = 5;
};

// ---- In the child: one load ----

// What a load leaves in memory, kept until its memory has been measured.
using Loaded = std::shared_ptr<const void>;

// The whole file with one read() into a buffer of its size.
Loaded ReadPlainly(const std::string &path)
{
    const int file = open(path.c_str(), O_RDONLY);
    struct stat status{};
    if (file < 0 || fstat(file, &status) != 0)
        throw std::runtime_error("cannot open " + path);
    const auto size = static_cast<size_t>(status.st_size);
    std::shared_ptr<char[]> buffer(new char[size]);
    const ssize_t got = read(file, buffer.get(), size);
    close(file);
    if (got != static_cast<ssize_t>(size))
        throw std::runtime_error("short read of " + path);
    return buffer;
}

Loaded LoadAsWaveform(const std::string &path)
{
    return std::make_shared<const WaveformFile>(WaveformFile::Load(path));
}

Loaded LoadIntoQStringList(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path);
    QTextStream stream(&file);
    auto lines = std::make_shared<QStringList>();
    while (!stream.atEnd())
        *lines << stream.readLine();
    return lines;
}

// `warmUp` is a small file loaded first the same way, so that the code
// the load runs is already resident and only the loaded data counts.
int RunCase(const std::string &name, const std::string &path, const std::string &warmUp)
{
    Loaded (*load)(const std::string &) = name == "plain"       ? ReadPlainly
                                            : name == "waveform"  ? LoadAsWaveform
                                            : name == "qstringlist" ? LoadIntoQStringList
                                                                    : nullptr;
    if (!load)
        throw std::invalid_argument("unknown case " + name);
    load(warmUp);
    const int64_t startKib = ResidentKib(), startAnonymousKib = AnonymousResidentKib();
    const double start = WallSeconds();
    const Loaded loaded = load(path);
    const double seconds = WallSeconds() - start;
    // What the load holds is still there, so its anonymous memory is at its peak.
    std::printf("seconds %.6f peak %lld start %lld anonymous %lld\n", seconds,
                static_cast<long long>(PeakResidentKib()), static_cast<long long>(startKib),
                static_cast<long long>(AnonymousResidentKib() - startAnonymousKib));
    std::fflush(stdout);
    std::_Exit(0);  // the loaded copy's freeing is not part of loading
}

// ---- In the parent: the three loads, side by side ----

struct Case {
    const char *name;
    const char *label;
    std::vector<double> seconds, peakMib, growthKib, anonymousKib;
};

void ReadChild(const ChildResult &result, Case &c)
{
    std::istringstream output(result.output);
    std::string word;
    double seconds = 0;
    long long peak = 0, start = 0, anonymous = 0;
    output >> word >> seconds >> word >> peak >> word >> start >> word >> anonymous;
    if (result.exitCode != 0 || !output)
        throw std::runtime_error(std::string("the ") + c.label + " load failed:\n" + result.output);
    c.seconds.push_back(seconds);
    c.peakMib.push_back(peak / 1024.0);
    c.growthKib.push_back(static_cast<double>(peak - start));
    c.anonymousKib.push_back(static_cast<double>(anonymous));
}

void WarmPageCache(const std::string &path)
{
    ReadPlainly(path);
}

int RunParent(const Options &options)
{
    const ScratchDirectory scratch;
    const std::string path = scratch.File("large.txt");
    const uint64_t lines = WriteSineFileOfSize(path, options.megabytes << 20);
    const std::string warmUp = scratch.File("small.txt");
    WriteSineFile(warmUp, 10);
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(path));
    const double fileMib = fileBytes / (1 << 20);
    WarmPageCache(path);

    std::vector<Case> cases{{"plain", "plain read", {}, {}, {}, {}},
                            {"waveform", "WaveformFile::Load", {}, {}, {}, {}},
                            {"qstringlist", "QStringList via QTextStream", {}, {}, {}, {}}};
    const std::string self = OwnExecutable();
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            Case &c = cases[(i + round) % cases.size()];
            ReadChild(RunChild(self, {"--case", c.name, path, warmUp}), c);
        }
    }

    std::printf("Loading: %.1f MiB, %llu lines of 8 values, from the page cache (read once before the first "
                "round); %d rounds, each load in a fresh process; medians, with their range\n",
                fileMib, static_cast<unsigned long long>(lines), options.rounds);
    std::printf("  %-28s %-24s %-16s %-26s %s\n", "", "seconds", "peak RSS, MiB", "peak RSS growth, KiB",
                "anonymous memory growth, KiB");
    for (const Case &c : cases)
        std::printf("  %-28s %-24s %-16s %-26s %s\n", c.label, WithRange(Summarise(c.seconds), 3).c_str(),
                    WithRange(Summarise(c.peakMib), 0).c_str(), WithRange(Summarise(c.growthKib), 0).c_str(),
                    WithRange(Summarise(c.anonymousKib), 0).c_str());

    const double plain = Summarise(cases[0].seconds).median, waveform = Summarise(cases[1].seconds).median;
    const double qstringlist = Summarise(cases[2].seconds).median;
    // The text and the line ends are two allocations, each of whole pages.
    const double allowedKib = (fileBytes + BytesPerLineAllowed * static_cast<double>(lines)) / 1024 + 2 * PageKib;
    const double anonymous = Summarise(cases[1].anonymousKib).highest;
    const double growth = Summarise(cases[1].growthKib).highest;
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("  loader / plain read, time:   %.2f (target at most %.1f): %s\n", waveform / plain,
                TargetOverPlainRead, verdict(waveform / plain <= TargetOverPlainRead));
    std::printf("  QStringList / loader, time:  %.2f (target at least %.0f): %s; QStringList / plain read: %.2f\n",
                qstringlist / waveform, TargetUnderQStringList, verdict(qstringlist / waveform >= TargetUnderQStringList),
                qstringlist / plain);
    std::printf("  loader's memory: the file plus %d bytes a line, in whole pages, is %.0f KiB; highest anonymous "
                "growth %.0f KiB: %s\n  (highest peak RSS growth %.0f KiB, which also counts program pages run for "
                "the first time)\n",
                BytesPerLineAllowed, allowedKib, anonymous, verdict(anonymous <= allowedKib), growth);
    return 0;
}

Options ReadOptions(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--megabytes")
            options.megabytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (name == "--rounds")
            options.rounds = std::atoi(argv[i + 1]);
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (options.megabytes == 0 || options.rounds < 1)
        throw std::invalid_argument("--megabytes and --rounds take positive numbers");
    return options;
}

}  // namespace

int main(int argc, char *argv[])
{
    try {
        if (argc == 5 && std::string(argv[1]) == "--case")
            return RunCase(argv[2], argv[3], argv[4]);
        return RunParent(ReadOptions(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "load_bench: %s\n", error.what());
        return 1;
    }
}
