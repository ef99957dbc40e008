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

    // Opens that very file, which must be given by its full path. On
    // Windows its folder joins the process's library search while it is
    // open, so that a library it loads by name later, from beside itself,
    // is found there as when it was loaded; the current directory stays out.
    static Opening OpenFile(const std::filesystem::path &file);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // The address of the exported function, or null.
    void *Function(const char *name) const;

private:
    DynamicLibrary(void *handle, void *searchedFolder) : handle_(handle), searchedFolder_(searchedFolder) {}
    void *handle_;
    void *searchedFolder_;  // Windows: its folder's entry in the library search (AddDllDirectory's), or null
};

// The directory that holds the running program, or empty if it cannot be told.
std::filesystem::path ExecutableDirectory();

#ifdef _WIN32
// The system's own searches would take the current directory (Windows'
// always, the dynamic linker's through an empty or relative entry on
// LD_LIBRARY_PATH), so the program walks the safe places itself.
//
// Where Windows looks for a library after the program's own directory,
// which the program walks itself: the system folder, the Windows folder,
// then each folder on PATH as written there, relative ones included (the
// caller skips those). The current directory is not among them.
std::vector<std::filesystem::path> SystemLibraryDirectories();
#else
// Where the dynamic linker would find `fileName`, in its order, as full
// paths that may not exist: each absolute folder on LD_LIBRARY_PATH, the
// files its cache (ldconfig's) lists under that name for this program's
// kind of processor, then the system's library folders.
std::vector<std::filesystem::path> SystemLibraryFiles(const std::string &fileName);
#endif

// A path as text for messages, in UTF-8.
std::string PathText(const std::filesystem::path &path);
