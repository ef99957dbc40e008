// Keeps the current directory out of every library search the process
// makes, its own and those of the libraries it loads.
#pragma once

#include <string>

// Call it first thing in main, before any library is loaded.
//
// On Windows: from here on, LoadLibrary and the imports loaded later (a
// delay-loaded one, or a LoadLibrary the maker's library makes itself)
// search the program's folder, the system folder and the folders added on
// purpose, never the current directory.
//
// On Linux the program's own search skips the current directory, but the
// dynamic linker resolves the maker's library's own dependencies through
// LD_LIBRARY_PATH, where an empty or relative entry names the current
// directory, and it reads that variable only when the process starts. So
// when it holds such an entry, the program starts again as itself, with
// the same arguments and those entries removed; the new process finds
// nothing left to remove and carries on. When that cannot be done it says
// why on stderr and ends with status 1 rather than run with the hole open.
void KeepCurrentDirectoryOutOfLibrarySearch();


#ifndef _WIN32
// Why a library loaded now could take the libraries it needs from the
// current directory, naming the entries at fault and what to do; empty when
// it cannot. What counts is the LD_LIBRARY_PATH the dynamic linker read when
// the process started, which a process that cannot start again (a script's
// interpreter, with the C interface inside it) keeps for its whole life,
// whatever it sets later.
std::string StartUpLibrarySearchProblem();

// The same for a process started with `environment`, as /proc/self/environ
// holds it: each variable ends with a NUL.
std::string LibrarySearchProblemIn(const std::string &environment);
#endif
