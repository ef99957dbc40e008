// tarvex-cli play: the engine GO runs, with the console's pump.
#pragma once

#include "Options.h"

int RunPlay(const PlayOptions &options);
