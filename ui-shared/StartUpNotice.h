// What the program tells a person as it starts, before the device selection.
#pragma once

#include <string>

// The error box's text when a maker's library was found but could not be
// used, so that the simulated board stands in; empty when there is nothing
// to tell (the library answers, or none was found anywhere).
std::string UnusableLibraryNotice();
