#include "KestrixChoice.h"

#include "KestrixBackend.h"
#include "LibraryLoader.h"
#include "SimulatedBoard.h"

#include <memory>

namespace {

struct Chosen {
    KestrixChoice choice;
    std::unique_ptr<KestrixBackend> library;
    std::unique_ptr<SimulatedBoard> board;

    KestrixBackend &Backend() { return library ? *library : static_cast<KestrixBackend &>(*board); }
};

Chosen Choose()
{
    Chosen chosen;
    KestrixLibraryLookup lookup = LoadKestrixLibrary();
    chosen.choice.libraryPath = lookup.path;
    chosen.choice.problem = lookup.problem;
    if (lookup.backend) {
        chosen.choice.source = KestrixSource::MakersLibrary;
        chosen.library = std::move(lookup.backend);
    } else {
        chosen.choice.source = KestrixSource::SimulatedBoard;
        chosen.board = std::make_unique<SimulatedBoard>();
    }
    return chosen;
}

// Made at the first call that needs it, so a test that puts its own
// implementation in place first never loads anything.
Chosen &TheChoice()
{
    static Chosen chosen = Choose();
    return chosen;
}

KestrixBackend *replacement = nullptr;

}  // namespace

std::string WhySimulatedBoardText(const KestrixChoice &choice)
{
    if (choice.source == KestrixSource::Replaced)
        return "it was put in place of the device library";
    if (choice.problem.empty())
        return "no maker's library was found";
    if (choice.libraryPath.empty())
        return "the maker's library could not be used: " + choice.problem;
    // The reason names the file itself; the sentence names it once.
    std::string reason = choice.problem;
    if (reason.starts_with(choice.libraryPath + ' '))
        reason = "it" + reason.substr(choice.libraryPath.size());
    return "the maker's library at " + choice.libraryPath + " could not be used: " + reason;
}

const KestrixChoice &ActiveKestrixChoice()
{
    static const KestrixChoice replaced{KestrixSource::Replaced, {}, {}};
    return replacement ? replaced : TheChoice().choice;
}

KestrixBackend &ActiveKestrixBackend()
{
    return replacement ? *replacement : TheChoice().Backend();
}

SimulatedBoard *ActiveSimulatedBoard()
{
    // A test may put a board of its own in place (with its own clock, say);
    // whatever shows the board then shows that one.
    if (replacement)
        return dynamic_cast<SimulatedBoard *>(replacement);
    return TheChoice().board.get();
}

ScopedKestrixBackend::ScopedKestrixBackend(KestrixBackend &backend) : ScopedReplacement(replacement, &backend) {}
