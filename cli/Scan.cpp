/*
 * Runs device detection, prints it to standard output, and fails without a supported board.
 */
#include "Scan.h"

#include "Console.h"
#include "ExitStatus.h"

#include <cstdio>

int RunScan()
{
    const Detection detection = DetectDevices();
    WriteText(stdout, DescribeDetection(detection));
    return detection.foundSupported ? ExitDone : ExitNoBoard;
}
