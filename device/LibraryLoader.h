// Finds the board maker's device library and makes it answer the six calls.
// It is looked for in the program's own directory first, then through the
// platform's standard library search; never in the current directory.
#pragma once

#include "KestrixBackend.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
inline constexpr const char *KestrixLibraryFileName = "Kestrix.dll";
#else
inline constexpr const char *KestrixLibraryFileName = "libKestrix.so";
#endif

// What looking for the library found. Three outcomes: no file at all (all
// empty); a file that answers (backend set); a file that cannot be used
// (backend null, problem says why).
struct KestrixLibraryLookup {
    std::unique_ptr<KestrixBackend> backend;  // the library's six functions
    std::string path;     // the file found
    std::string problem;  // why that file cannot be used, naming it
};

// Looks in each directory in turn, then, if asked, where the system's
// library search would look (on Windows the folders SystemLibraryDirectories
// lists; elsewhere the files SystemLibraryFiles lists), walked by the
// program and loaded by full path. The first file found decides: one that
// cannot be used is reported, not passed over. Relative directories are
// skipped, so nothing is taken from the current directory.
KestrixLibraryLookup LoadKestrixLibraryFrom(const std::vector<std::filesystem::path> &directories,
                                            bool thenSystemSearch);

// The program's own search: its executable's directory, then the system's.
KestrixLibraryLookup LoadKestrixLibrary();
