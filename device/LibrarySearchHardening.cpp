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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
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

// The entries through which the linker would take the current directory,
// or a folder below it, from this LD_LIBRARY_PATH, in their order.
std::vector<std::string> EntriesNamingCurrentDirectory(const std::string &searchPath)
{
    std::vector<std::string> entries;
    // The linker ignores an LD_LIBRARY_PATH that is set but empty.
    if (searchPath.empty())
        return entries;
    ForEachEntry(searchPath, [&entries](const std::string &entry) {
        if (!IsAbsolute(entry))
            entries.push_back(entry);
    });
    return entries;
}

bool SearchPathNamesCurrentDirectory(const std::string &searchPath)
{
    return !EntriesNamingCurrentDirectory(searchPath).empty();
}

// A file of /proc/self as it stands; nothing when it cannot be read.
std::optional<std::string> ProcessFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The strings of a /proc/self file that ends each with a NUL, an empty one
// included.
std::vector<std::string> NulTerminated(const std::string &all)
{
    std::vector<std::string> strings;
    size_t start = 0;
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        strings.push_back(all.substr(start, end - start));
    return strings;
}

// "an empty entry, \".\" and \"lib\"", each distinct entry once.
std::string EntriesText(const std::vector<std::string> &entries)
{
    std::vector<std::string> named;
    for (const std::string &entry : entries) {
        std::string name = entry.empty() ? "an empty entry" : '"' + entry + '"';
        if (std::find(named.begin(), named.end(), name) == named.end())
            named.push_back(std::move(name));
    }
    std::string text;
    for (size_t i = 0; i < named.size(); ++i)
        text += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + named[i];
    return text;
}

// Set in the process started again, so that it never starts itself once more.
constexpr const char *StartedAgain = "TARVEX_LIBRARY_PATH_CLEANED";

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> OwnArguments()
{
    return NulTerminated(ProcessFile("/proc/self/cmdline").value_or(""));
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

std::string LibrarySearchProblemIn(const std::string &environment)
{
    // Should the variable be there twice, the linker takes one of them;
    // every one is looked at.
    const std::string name = "LD_LIBRARY_PATH=";
    std::vector<std::string> entries;
    for (const std::string &variable : NulTerminated(environment))
        if (variable.starts_with(name))
            for (std::string &entry : EntriesNamingCurrentDirectory(variable.substr(name.size())))
                entries.push_back(std::move(entry));
    if (entries.empty())
        return {};
    return "LD_LIBRARY_PATH held " + EntriesText(entries) +
           " when this process started, through which the dynamic linker would take the libraries it needs "
           "from the current directory; start the process (for a script, the Python interpreter) without them";
}

std::string StartUpLibrarySearchProblem()
{
    // The kernel keeps the environment the process was started with there;
    // getenv gives what the process has made of it since.
    const std::optional<std::string> environment = ProcessFile("/proc/self/environ");
    if (!environment)
        return "the environment this process started with could not be read from /proc/self/environ, so "
               "whether its LD_LIBRARY_PATH lets the dynamic linker take the libraries it needs from the "
               "current directory cannot be told";
    return LibrarySearchProblemIn(*environment);
}

#endif
