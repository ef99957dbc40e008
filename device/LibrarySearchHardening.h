// Keeps the current directory out of every library search the process
// makes, its own and those of the libraries it loads.
#pragma once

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

