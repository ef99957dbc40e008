// What the program tells a person about the maker's library as it starts.
// Built twice: beside a Kestrix.dll that lacks a function, where an error
// box names the file and what is wrong before the device selection shows,
// and in a folder with no library anywhere near, where nothing is told.
// Either way the simulated board answers and its one board can be chosen.
#include "WindowTesting.h"

#include "device/KestrixChoice.h"
#include "ui-shared/DeviceChoice.h"
#include "ui-win32/Unit1.h"

#include <doctest.h>

TEST_CASE("the start-up tells of a library that cannot be used, and of nothing else")
{
    std::vector<std::string> errors;
    bool detectedFirst = false;
    const ScopedErrorReporter reporter([&](HWND, const std::string &message) {
        errors.push_back(message);
        // The dialog's detection marks the simulated board's index 0 as supported.
        detectedFirst = DeviceSupported[0];
    });
    AnswerDeviceSelection(0);
    TForm1 form;

    const std::string expected = EXPECTED_PROBLEM;
    if (expected.empty()) {
        CHECK(errors.empty());
    } else {
        REQUIRE(errors.size() == 1);
        CHECK_MESSAGE(errors.front().find(expected) != std::string::npos, errors.front());
        CHECK(errors.front().find("simulated board") != std::string::npos);
        CHECK_MESSAGE(!detectedFirst, "the device selection ran before the error box");
    }
    CHECK(ActiveKestrixChoice().source == KestrixSource::SimulatedBoard);
    CHECK(form.DeviceChosen());
}
