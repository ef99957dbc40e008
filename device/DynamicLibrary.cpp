#include "DynamicLibrary.h"

#include <system_error>

#ifdef _WIN32

#include <windows.h>

namespace {

std::string Utf8(const std::wstring &wide)
{
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

std::string SystemMessage(DWORD code)
{
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::wstring message(buffer, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty())
        return "Windows error " + std::to_string(code);
    return Utf8(message);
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
        return {nullptr, PathText(file), SystemMessage(GetLastError())};
    return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module)), PathText(file), {}};
}

DynamicLibrary::Opening DynamicLibrary::OpenFromSystemSearch(const std::string &fileName)
{
    const std::wstring name(fileName.begin(), fileName.end());
    HMODULE module = LoadLibraryExW(name.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        const DWORD code = GetLastError();
        if (code == ERROR_MOD_NOT_FOUND)
            return {};
        return {nullptr, fileName, SystemMessage(code)};
    }
    return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module)), PathText(ModulePath(module)), {}};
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
