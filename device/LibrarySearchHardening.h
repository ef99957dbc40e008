// Keeps the current directory out of every library search the process
// makes, its own and those of the libraries it loads.
#pragma once

// On Windows: from here on, LoadLibrary and the imports loaded later (a
// delay-loaded one, or a LoadLibrary the maker's library makes itself)
// search the program's folder, the system folder and the folders added on
// purpose, never the current directory. Call it first thing in main, before
// any library is loaded. Elsewhere it does nothing: the dynamic linker
// takes the current directory only from an empty or relative entry, which
// the program's own search skips.
void KeepCurrentDirectoryOutOfLibrarySearch();
