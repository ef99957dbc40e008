// A shared library opened with the platform's own loader (dlopen, or
// LoadLibraryExW on Windows), closed again when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class DynamicLibrary {
public:
    // What an attempt to open a library gave: the library, or why not.
    struct Opening {
        std::unique_ptr<DynamicLibrary> library;  // null when it could not be opened
        std::string path;                         // the file found, when one was
        std::string error;                        // the loader's own words when found but refused
    };

    // Opens that very file, which must be given by its full path.
    static Opening OpenFile(const std::filesystem::path &file);
#ifndef _WIN32
    // Lets the system's library search find `fileName`. Finding no such
    // file at all is not an error: both path and error stay empty. Windows'
    // own search would take the current directory, so there the program
    // walks the folders itself (SystemLibraryDirectories).
    static Opening OpenFromSystemSearch(const std::string &fileName);
#endif

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // The address of the exported function, or null.
    void *Function(const char *name) const;

private:
    explicit DynamicLibrary(void *handle) : handle_(handle) {}
    void *handle_;
};

// The directory that holds the running program, or empty if it cannot be told.
std::filesystem::path ExecutableDirectory();

#ifdef _WIN32
// Where Windows looks for a library after the program's own directory,
// which the program walks itself: the system folder, the Windows folder,
// then each folder on PATH as written there, relative ones included (the
// caller skips those). The current directory is not among them.
std::vector<std::filesystem::path> SystemLibraryDirectories();
#endif

// A path as text for messages, in UTF-8.
std::string PathText(const std::filesystem::path &path);
