// The scan: the device selection's detection, printed.
#pragma once

#include "device/BoardChoice.h"

// tarvex-cli scan: prints the detection on stdout.
int RunScan();
