#include "LibrarySearchHardening.h"

#ifdef _WIN32

#include <windows.h>

void KeepCurrentDirectoryOutOfLibrarySearch()
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // For whatever still uses the older order (a search with explicit
    // flags the default ones do not cover), the empty string takes the
    // current directory out of it.
    SetDllDirectoryW(L"");
}


#else

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Calls `take` with each entry of an LD_LIBRARY_PATH, as the dynamic linker
// splits it; an empty entry is one too.
template <typename Take>
void ForEachEntry(const std::string &searchPath, Take take)
{
    size_t start = 0;
    for (;;) {
        const size_t end = searchPath.find_first_of(":;", start);
        take(searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

bool IsAbsolute(const std::string &entry) { return !entry.empty() && entry.front() == '/'; }

// The absolute entries, in their order, joined by ':'; empty when none is left.
std::string AbsoluteSearchPath(const std::string &searchPath)
{
    std::string kept;
    ForEachEntry(searchPath, [&kept](const std::string &entry) {
        if (IsAbsolute(entry))
            kept += (kept.empty() ? "" : ":") + entry;
    });
    return kept;
}

// Whether the linker would take the current directory, or a folder below
// it, from this LD_LIBRARY_PATH.
bool SearchPathNamesCurrentDirectory(const std::string &searchPath)
{
    // The linker ignores an LD_LIBRARY_PATH that is set but empty.
    if (searchPath.empty())
        return false;
    bool names = false;
    ForEachEntry(searchPath, [&names](const std::string &entry) { names = names || !IsAbsolute(entry); });
    return names;
}

// Set in the process started again, so that it never starts itself once more.
constexpr const char *StartedAgain = "TARVEX_LIBRARY_PATH_CLEANED";

// The arguments this process was started with, as the kernel keeps them:
// each ends with a NUL, an empty one included.
std::vector<std::string> OwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(all.substr(start, end - start));
    return arguments;
}

[[noreturn]] void Refuse(const std::string &why)
{
    std::fprintf(stderr,
                 "%s: LD_LIBRARY_PATH holds an empty or relative entry, through which the libraries that the "
                 "maker's library needs could come from the current directory, and %s. Remove those entries "
                 "and run it again.\n",
                 program_invocation_short_name, why.c_str());
    std::exit(1);
}

}

void KeepCurrentDirectoryOutOfLibrarySearch()
{
    const bool startedAgain = std::getenv(StartedAgain) != nullptr;
    unsetenv(StartedAgain);
    const char *searchPath = std::getenv("LD_LIBRARY_PATH");
    if (!searchPath || !SearchPathNamesCurrentDirectory(searchPath))
        return;
    if (startedAgain)
        Refuse("it is still there after the program started again without it");

    const std::string kept = AbsoluteSearchPath(searchPath);
    if (kept.empty())
        unsetenv("LD_LIBRARY_PATH");
    else
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    setenv(StartedAgain, "1", 1);
    std::vector<std::string> arguments = OwnArguments();
    if (arguments.empty())
        Refuse("its arguments could not be read from /proc/self/cmdline");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    Refuse(std::string("it could not start again without them: ") + std::strerror(errno));
}

#endif
