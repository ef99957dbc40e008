// What the simulated board's window says, in UTF-8, for whichever toolkit
// draws it: the title, the fixed lines, and the live labels worked out from
// the board's state at each refresh.
#pragma once

#include "device/Kestrix.h"

#include <array>
#include <string>
#include <vector>

struct KestrixChoice;
struct SimulatedBoardState;

// "Simulated Tarvex board: " and why in a few words ("the maker's library
// could not be used"): short, as a title is; the sentence under the banner
// gives the whole reason.
std::string BoardWindowTitle(const KestrixChoice &choice);

// The bold first line, and the sentence under it: "In use because " and
// WhySimulatedBoardText's words, with one full stop at the end.
extern const char *const BoardBannerText;
std::string InUseText(const KestrixChoice &choice);

// The labels that change with the board's state.
struct BoardTexts {
    std::array<std::string, DacCount> dacs;  // "DAC 3: 27000"
    std::string span;            // "Scope: the latest 205 ms of output"
    std::string clock;           // "Clock: 63.83 kHz"
    std::string output;          // "Output: open"
    std::string valuesPerFrame;  // "Values per frame: 8"
    std::string queue;           // "Queue: 800 of 65536 values (100 frames)"
    std::string framesPlayed;    // "Frames played: 40"
    std::string underruns;       // "Underruns: 0"
    // Across the scope while it has no frames to draw: "No frames played
    // yet", or that the frames being played hold no values.
    std::string scopeNote;

    bool operator==(const BoardTexts &) const = default;
};

BoardTexts DescribeBoard(const SimulatedBoardState &state);

// "10", "63.83", "12000": kHz with no more digits than the clock has.
std::string Kilohertz(double hz);

// The widest text each live label can hold, so that a window sizes the
// label once and never lays itself out again while it refreshes.
struct WidestBoardTexts {
    std::vector<std::string> dac, span, clock, output, valuesPerFrame, queue, framesPlayed, underruns;
};
const WidestBoardTexts &WidestTexts();
