/*
 * Turns the active library choice's problem into the start-up error text; no problem gives an
 * empty string, meaning nothing to tell.
 */
#include "StartUpNotice.h"

#include "device/KestrixChoice.h"

std::string UnusableLibraryNotice()
{
    const KestrixChoice &choice = ActiveKestrixChoice();
    if (choice.problem.empty())
        return {};
    return "The board's library could not be used, so the built-in simulated board stands in for the board; "
           "nothing will reach real hardware.\n\n"
        + choice.problem;
}
