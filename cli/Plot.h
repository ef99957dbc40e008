// tarvex-cli plot: an SVG picture of what the board outputs when a file plays.
#pragma once

#include "Options.h"

#include <string>

class WaveformFile;

// The picture of `loops` loops of `file` at `rateKhz`.
std::string PlotSvg(const WaveformFile &file, int rateKhz, int loops);

// Where the picture goes without -o: the file's name with .svg for its
// extension, in the current folder; standard output for standard input.
std::string DefaultPlotOutput(const std::string &file);

int RunPlot(const PlotOptions &options);
