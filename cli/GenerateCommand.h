// tarvex-cli generate: a waveform file written from WAVE arguments.
#pragma once

#include "Options.h"

int RunGenerate(const GenerateOptions &options);
