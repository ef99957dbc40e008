/*
 * Holds the detection and Go tables that both window programs' tests read, and the helpers that
 * build expected list rows and the calls one detection makes. Each table is a function-local
 * static built on first use and returned by reference, so every caller sees the same objects.
 * ExpectedRows fills every index the case does not name, and DetectionCalls gives the call texts
 * the recording device's Described list is compared with.
 */
#include "WindowCases.h"

#include <string_view>

namespace {
const std::string ChooseText = "Select the device you want to work with and click Go.";
const std::string NoneFoundText = "No compatible devices found; your device may not be installed, or may not be "
                                  "installed properly. Click Redetect to check again.";
}

std::vector<std::string> ExpectedRows(const std::map<int, std::string> &present)
{
    std::vector<std::string> rows;
    // Always eight rows, index 0 to 7; a key of present outside that range is never shown.
    for (int i = 0; i < 8; ++i) {
        const auto found = present.find(i);
        rows.push_back(std::to_string(i) + ": " + (found == present.end() ? "<no device at this index>" : found->second));
    }
    return rows;
}

std::vector<std::string> DetectionCalls(const std::vector<int> &queried)
{
    // GetDevices always comes first, then one query per queried index, so {0, 2} gives three
    // entries.
    std::vector<std::string> calls{"GetDevices()"};
    for (int index : queried)
        calls.push_back("QueryDeviceInfo(" + std::to_string(index) + ")");
    return calls;
}

const std::vector<DetectionCase> &DetectionCases()
{
    // Each entry is name, mask, product IDs, rows, supported bits, memo and queried indices. The
    // "untouched ID" cases depend on the recording device leaving the ID alone for an unscripted
    // index: with mask 0x05 and only index 0 scripted, index 2 repeats index 0's 00AB, while a
    // first query with nothing scripted reads 0. With mask 0xFFFFFF10 only index 4 is listed or
    // queried.
    static const std::vector<DetectionCase> cases = {
        {"both boards, another product, an empty index", 0x07, {{0, 0x4001}, {1, 0x4002}, {2, 0xAB}},
         {"0: Tarvex", "1: Tarvex", "2: 00AB <not for this sample>", "3: <no device at this index>",
          "4: <no device at this index>", "5: <no device at this index>", "6: <no device at this index>",
          "7: <no device at this index>"},
         0x03, ChooseText, {0, 1, 2}},
        {"no devices", 0x00, {}, ExpectedRows({}), 0, NoneFoundText, {}},
        {"eight hex digits", 0x01, {{0, 0x89ABCDEF}}, ExpectedRows({{0, "89ABCDEF <not for this sample>"}}), 0,
         NoneFoundText, {0}},
        {"five hex digits, not cut to sixteen bits", 0x03, {{0, 0x14001}, {1, 0x4002}},
         ExpectedRows({{0, "14001 <not for this sample>"}, {1, "Tarvex"}}), 0x02, ChooseText, {0, 1}},
        {"neighbours of the supported IDs", 0x03, {{0, 0x4000}, {1, 0x4003}},
         ExpectedRows({{0, "4000 <not for this sample>"}, {1, "4003 <not for this sample>"}}), 0, NoneFoundText,
         {0, 1}},
        {"only a board at the last index", 0x80, {{7, 0x4002}}, ExpectedRows({{7, "Tarvex"}}), 0x80, ChooseText, {7}},
        {"bits above 7 are never listed or queried", 0xFFFFFF10, {{4, 0x4001}, {8, 0x4001}, {31, 0x4002}},
         ExpectedRows({{4, "Tarvex"}}), 0x10, ChooseText, {4}},
        {"untouched ID at the first query reads 0", 0x01, {}, ExpectedRows({{0, "0000 <not for this sample>"}}), 0,
         NoneFoundText, {0}},
        {"untouched ID keeps another product's ID", 0x05, {{0, 0xAB}},
         ExpectedRows({{0, "00AB <not for this sample>"}, {2, "00AB <not for this sample>"}}), 0, NoneFoundText,
         {0, 2}},
        {"untouched ID keeps a supported board's ID", 0x06, {{1, 0x4002}},
         ExpectedRows({{1, "Tarvex"}, {2, "Tarvex"}}), 0x06, ChooseText, {1, 2}},
    };
    return cases;
}

const std::vector<GoCase> &GoCases()
{
    // Row -2 keeps the selection the dialog opened with and -1 clears it; "an empty index" selects
    // row 3, whose mask bit is clear, so Go is expected to refuse it.
    static const std::vector<GoCase> cases = {
        {"the row selected on opening", 0x01, {{0, 0x4001}}, -2, true},
        {"two boards, the first", 0x03, {{0, 0x4001}, {1, 0x4002}}, 0, true},
        {"two boards, the second", 0x03, {{0, 0x4001}, {1, 0x4002}}, 1, true},
        {"a board further down", 0x21, {{0, 0xAB}, {5, 0x4002}}, 5, true},
        {"another product", 0x03, {{0, 0x4001}, {1, 0xAB}}, 1, false},
        {"an empty index", 0x01, {{0, 0x4001}}, 3, false},
        {"nothing selected", 0x01, {{0, 0x4001}}, -1, false},
        {"no devices, row 0 as opened", 0x00, {}, -2, false},
    };
    return cases;
}
