// Which implementation answers the device library calls, chosen once at
// the first call: the maker's library when one is found and usable,
// otherwise the built-in simulated board.
#pragma once

#include "ScopedReplacement.h"

#include <string>

class KestrixBackend;
class SimulatedBoard;

enum class KestrixSource {
    MakersLibrary,   // the maker's libKestrix.so / Kestrix.dll
    SimulatedBoard,  // the built-in stand-in
    Replaced,        // a test put its own implementation in place
};

struct KestrixChoice {
    KestrixSource source = KestrixSource::SimulatedBoard;
    std::string libraryPath;  // the maker's library that answers, or the one that was refused
    std::string problem;      // why a library that was found could not be used; empty otherwise
};

// Why the simulated board answers rather than the maker's library, in words
// that finish "Simulated Tarvex board: ...", for a choice that is not the
// maker's library.
std::string WhySimulatedBoardText(const KestrixChoice &choice);

// Makes the choice on first use and tells what it was.
const KestrixChoice &ActiveKestrixChoice();

// The implementation the six calls go to; chooses on first use.
KestrixBackend &ActiveKestrixBackend();

// The built-in board when it is the one answering, else null.
SimulatedBoard *ActiveSimulatedBoard();

// For tests and benchmarks: every call goes to `backend` (not owned) while
// this lives, and the choice tells KestrixSource::Replaced.
class ScopedKestrixBackend : ScopedReplacement<KestrixBackend *> {
public:
    explicit ScopedKestrixBackend(KestrixBackend &backend);
};
