// tarvex-cli plot of a long file: its time and the size of the picture,
// which peak detection keeps bounded however long the file is. The file is
// eight sines a quarter turn apart, in decimal, as the examples hold them;
// it is written once and read once before the first round, so that every
// round finds it in the page cache. Each round is the whole command as a
// person runs it (RunPlot: loading, check's findings, the traces, the SVG
// written to a file). Beside it, tarvex-cli generate's time for the same
// number of lines of eight waves, into memory.
//
//   plot_bench [--lines N] [--rounds R]
#include "ProcessProbe.h"
#include "Statistics.h"
#include "Waveforms.h"
#include "waveforms/Generate.h"
#include "cli/Plot.h"
#include "playback/WaveformFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Options {
    uint64_t lines = 10'000'000;
    int rounds = 5;
};

Options ReadOptions(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0)
            options.lines = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            options.rounds = std::atoi(argv[i + 1]);
    }
    return options;
}

// How long generate takes to make `lines` lines of eight waves, none of
// them written anywhere.
double GenerateSeconds(uint64_t lines, uint64_t &bytes)
{
    std::vector<Wave> waves;
    for (const char *text : {"sine:1k", "sine:1.0001k,phase=45", "square:250,duty=30", "triangle:330",
                             "sawtooth:75", "sawtooth:75,falling=1", "noise,seed=3", "dc,level=5000"})
        waves.push_back(ParseWave(text));
    const LoopPlan plan = LoopOfLines(waves, 10'000, lines);
    bytes = 0;
    const double start = WallSeconds();
    GenerateLines(waves, plan, [&](std::string_view piece) {
        bytes += piece.size();
        return true;
    });
    return WallSeconds() - start;
}

}

int main(int argc, char *argv[])
{
    const Options options = ReadOptions(argc, argv);
    ScratchDirectory scratch;
    const std::string file = scratch.File("sines.txt");
    const std::string picture = scratch.File("sines.svg");
    WriteSineFile(file, options.lines);
    WaveformFile::Load(file);  // into the page cache
    const int64_t residentBefore = PeakResidentKib();

    std::vector<double> wall, processor;
    for (int round = 0; round < options.rounds; ++round) {
        const double wallStart = WallSeconds(), processorStart = ProcessorSeconds();
        if (RunPlot({file, picture, 10, 1}) != 0)
            return 1;
        wall.push_back(WallSeconds() - wallStart);
        processor.push_back(ProcessorSeconds() - processorStart);
    }
    const auto fileBytes = std::filesystem::file_size(file);
    const auto svgBytes = std::filesystem::file_size(picture);
    std::printf("file: %llu lines of 8 values, %llu bytes\n", static_cast<unsigned long long>(options.lines),
                static_cast<unsigned long long>(fileBytes));
    std::printf("plot, wall time a run: %s s over %d rounds\n", WithRange(Summarise(wall), 3).c_str(), options.rounds);
    std::printf("plot, processor time a run: %s s\n", WithRange(Summarise(processor), 3).c_str());
    std::printf("peak resident memory beyond the loaded file's first load: %lld KiB (the file takes %llu KiB "
                "and its line ends %llu KiB)\n",
                static_cast<long long>(PeakResidentKib() - residentBefore),
                static_cast<unsigned long long>(fileBytes / 1024),
                static_cast<unsigned long long>(options.lines * 8 / 1024));

    uint64_t generated = 0;
    const double generateSeconds = GenerateSeconds(options.lines, generated);
    std::printf("generate, 8 waves, %llu lines into memory: %.3f s, %llu bytes\n",
                static_cast<unsigned long long>(options.lines), generateSeconds,
                static_cast<unsigned long long>(generated));
    std::printf("plot of %llu lines: %.3f s, SVG of %llu bytes\n", static_cast<unsigned long long>(options.lines),
                Summarise(wall).median, static_cast<unsigned long long>(svgBytes));
    return 0;
}
