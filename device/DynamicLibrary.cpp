#include "DynamicLibrary.h"

#include <system_error>

#ifdef _WIN32

#include "text/SystemMessage.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <windows.h>

namespace {

// The processor a Windows program or library was built for, from its
// header: 32 or 64 for x86 and x64, 0 when it is neither or not a PE file.
int LibraryWidth(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char dos[64] = {};
    if (!in.read(reinterpret_cast<char *>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return 0;
    const uint32_t header = dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<uint32_t>(dos[63]) << 24;
    unsigned char pe[6] = {};
    if (!in.seekg(header) || !in.read(reinterpret_cast<char *>(pe), sizeof pe)
        || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return 0;
    const unsigned machine = pe[4] | pe[5] << 8;
    return machine == IMAGE_FILE_MACHINE_I386 ? 32 : machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
}

constexpr int ProgramWidth = sizeof(void *) * 8;

// Why `file` did not load: a library of the other width gets words of its
// own, since Windows' read as though the file were damaged.
std::string LoadFailure(const std::filesystem::path &file, DWORD code)
{
    const int width = LibraryWidth(file);
    if (width != 0 && width != ProgramWidth)
        return "it is a " + std::to_string(width) + "-bit library, which only the " + std::to_string(width)
            + "-bit build of this program can load (this is the " + std::to_string(ProgramWidth) + "-bit build)";
    return SystemMessage(code);
}

std::filesystem::path ModulePath(HMODULE module)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

DynamicLibrary::Opening DynamicLibrary::OpenFile(const std::filesystem::path &file)
{
    // The libraries it needs in turn come from its own directory and the
    // system's safe ones, never from the current directory.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module)
        return {nullptr, PathText(file), LoadFailure(file, GetLastError())};
    return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module)), PathText(file), {}};
}

DynamicLibrary::~DynamicLibrary()
{
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void *DynamicLibrary::Function(const char *name) const
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::filesystem::path ExecutableDirectory()
{
    return ModulePath(nullptr).parent_path();
}

std::vector<std::filesystem::path> SystemLibraryDirectories()
{
    std::vector<std::filesystem::path> directories;
    wchar_t folder[MAX_PATH];
    if (const UINT length = GetSystemDirectoryW(folder, MAX_PATH); length > 0 && length < MAX_PATH)
        directories.emplace_back(std::wstring(folder, length));
    if (const UINT length = GetWindowsDirectoryW(folder, MAX_PATH); length > 0 && length < MAX_PATH)
        directories.emplace_back(std::wstring(folder, length));

    std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L';', start), path.size());
        std::wstring entry = path.substr(start, end - start);
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
        if (!entry.empty())
            directories.emplace_back(entry);
        start = end + 1;
    }
    return directories;
}

std::string PathText(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#else  // POSIX

#include <dlfcn.h>
#include <locale.h>
#ifdef __GLIBC__
#include <link.h>
#endif

namespace {

// The loader's words for its latest failure, read in the C locale: glibc
// translates them into the desktop's language, and whether a file was found
// at all is told from these words.
std::string LoaderError()
{
    const locale_t untranslated = newlocale(LC_ALL_MASK, "C", locale_t{});
    const locale_t previous = untranslated ? uselocale(untranslated) : locale_t{};
    const char *error = dlerror();
    std::string text = error ? error : "the loader gave no reason";
    if (untranslated) {
        uselocale(previous);
        freelocale(untranslated);
    }
    return text;
}

// The loader's words usually begin with the file's path, which our own
// message already names.
std::string WithoutLeadingPath(std::string error, const std::string &path)
{
    const std::string prefix = path + ": ";
    if (error.compare(0, prefix.size(), prefix) == 0)
        error.erase(0, prefix.size());
    return error;
}

std::string LoadedPath(void *handle, const std::string &fallback)
{
#ifdef __GLIBC__
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
#else
    (void)handle;
#endif
    return fallback;
}

}  // namespace

DynamicLibrary::Opening DynamicLibrary::OpenFile(const std::filesystem::path &file)
{
    const std::string path = PathText(file);
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, path, WithoutLeadingPath(LoaderError(), path)};
    return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle)), path, {}};
}

DynamicLibrary::Opening DynamicLibrary::OpenFromSystemSearch(const std::string &fileName)
{
    void *handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle)), LoadedPath(handle, fileName), {}};

    const std::string error = LoaderError();
    // The loader's words when no file of that name lies anywhere on its path.
    if (error.compare(0, fileName.size() + 1, fileName + ":") == 0
        && error.find("cannot open shared object file") != std::string::npos)
        return {};
    // A file was found but refused; the loader names it first.
    std::string path = fileName;
    const std::size_t colon = error.find(": ");
    if (colon != std::string::npos && error.compare(0, 1, "/") == 0)
        path = error.substr(0, colon);
    return {nullptr, path, WithoutLeadingPath(error, path)};
}

DynamicLibrary::~DynamicLibrary()
{
    dlclose(handle_);
}

void *DynamicLibrary::Function(const char *name) const
{
    return dlsym(handle_, name);
}

std::filesystem::path ExecutableDirectory()
{
#ifdef __linux__
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return program.parent_path();
#endif
    return {};
}

std::string PathText(const std::filesystem::path &path)
{
    return path.string();
}

#endif
