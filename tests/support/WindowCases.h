// The cases both window programs' tests run, with what each expects of the
// windows and of the device: one table, so the Qt and the Win32 windows are
// held to the same rows, messages and calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The rows as the device selection lists them: index 0 to 7, and
// "<no device at this index>" wherever `present` says nothing.
std::vector<std::string> ExpectedRows(const std::map<int, std::string> &present);

// One detection as the device sees it: the mask, then each present index's query.
std::vector<std::string> DetectionCalls(const std::vector<int> &queried);

struct DetectionCase {
    std::string name;
    uint32_t mask;                      // GetDevices' answer
    std::map<int32_t, uint32_t> ids;    // the product IDs QueryDeviceInfo gives; an index not listed leaves it alone
    std::vector<std::string> rows;      // what the list shows
    int supportedMask;                  // DeviceSupported as bits
    std::string memo;                   // the memo's message
    std::vector<int> queried;           // the indices QueryDeviceInfo is asked about, in order
};
const std::vector<DetectionCase> &DetectionCases();

struct GoCase {
    std::string name;
    uint32_t mask;
    std::map<int32_t, uint32_t> ids;
    int row;        // the row selected before Go: -1 none, -2 as the dialog opened
    bool accepted;  // Go ends the dialog with that board; otherwise it beeps and stays
};
const std::vector<GoCase> &GoCases();

// GO on a two-line file with board 1 chosen, stopped after the third line.
struct PlayedFileCase {
    std::string content = "1,2,3,4,5,6,7,8\n1,2,3,4,,,,\n";
    int chosenRow = 1;
    int linesBeforeStop = 3;
    std::vector<std::string> calls = {
        "DACOutputOpen(1, 10000)",
        "DACOutputSetCount(1, 8)",
        "DACOutputSetCount(1, 8)",
        "DACOutputFrame(1, 1, [1 2 3 4 5 6 7 8])",
        "DACOutputSetCount(1, 4)",
        "DACOutputFrame(1, 1, [1 2 3 4])",
    };
};

// The slider moved to 25 at line 500 of a 1023-line file of eight values:
// the divisor goes out at once, between the batch's lines, which are not disturbed.
struct SliderDuringPlaybackCase {
    int lines = 1023;
    int changeAtLine = 500;
    int position = 25;
    std::string vendorWrite = "GenericVendorWrite(0, 178, 0, 480, 0)";
    std::string label = "25KHz";
};
