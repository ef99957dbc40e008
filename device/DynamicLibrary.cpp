#include "DynamicLibrary.h"

#include <system_error>

#ifdef _WIN32

#include "text/SystemMessage.h"
#include "text/Utf16.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <windows.h>

namespace {

// A Windows program's or library's header, read from its file: the
// processor it was built for and the libraries it imports.
class PortableExecutable {
public:
    explicit PortableExecutable(const std::filesystem::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        header_ = Word(60);
        if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z'
            || bytes_.compare(header_, 4, std::string("PE\0\0", 4)) != 0)
            header_ = 0;
    }

    // 32 or 64 for x86 and x64, 0 when it is neither or not a PE file.
    int Width() const
    {
        const unsigned machine = header_ ? Half(header_ + 4) : 0;
        return machine == IMAGE_FILE_MACHINE_I386 ? 32 : machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
    }

    // The names of the libraries it imports, in its import table's order.
    std::vector<std::string> Imports() const
    {
        std::vector<std::string> names;
        if (!header_)
            return names;
        const std::size_t optional = header_ + 24;
        const unsigned magic = Half(optional);
        // The import table's entry among the data directories, the second.
        const std::size_t directory = optional + (magic == 0x20b ? 112 : 96) + 8;
        for (std::size_t entry = Offset(Word(directory)); entry && entry + 20 <= bytes_.size(); entry += 20) {
            const uint32_t name = Word(entry + 12);
            if (name == 0)
                break;
            const std::size_t at = Offset(name);
            const std::size_t end = at ? bytes_.find('\0', at) : std::string::npos;
            if (end == std::string::npos)
                break;
            names.push_back(bytes_.substr(at, end - at));
        }
        return names;
    }

private:
    uint32_t Half(std::size_t at) const
    {
        return at + 2 <= bytes_.size() ? Byte(at) | Byte(at + 1) << 8 : 0;
    }
    uint32_t Word(std::size_t at) const
    {
        return at + 4 <= bytes_.size() ? Half(at) | Half(at + 2) << 16 : 0;
    }
    uint32_t Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    // Where an address of the loaded image lies in the file; 0 for none.
    std::size_t Offset(uint32_t address) const
    {
        const std::size_t sections = header_ + 24 + Half(header_ + 20);
        for (unsigned i = 0; i < Half(header_ + 6); ++i) {
            const std::size_t section = sections + 40 * i;
            const uint32_t start = Word(section + 12);
            const uint32_t size = std::max(Word(section + 8), Word(section + 16));
            if (address >= start && address < start + size)
                return Word(section + 20) + (address - start);
        }
        return 0;
    }

    std::string bytes_;
    std::size_t header_ = 0;
};

constexpr int ProgramWidth = sizeof(void *) * 8;

std::filesystem::path SystemFolder()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::filesystem::path(std::wstring(folder, length)) : std::filesystem::path();
}

// Whether the loader could find the library `name` that a library in
// `folder` imports: in that folder or the system's, or among Windows' own
// (an API set, or one already loaded).
bool Findable(const std::string &name, const std::filesystem::path &folder)
{
    const std::wstring wide = WideText(name);
    std::error_code error;
    return name.starts_with("api-ms-") || name.starts_with("ext-ms-") || GetModuleHandleW(wide.c_str())
        || std::filesystem::exists(folder / wide, error) || std::filesystem::exists(SystemFolder() / wide, error);
}

// The first library that `file` needs, itself or through the libraries of
// its own folder it imports, that the loader cannot find; empty when none.
std::string MissingImport(const std::filesystem::path &file, int depth = 0)
{
    const std::filesystem::path folder = file.parent_path();
    for (const std::string &name : PortableExecutable(file).Imports()) {
        if (!Findable(name, folder))
            return name;
        std::error_code error;
        const std::filesystem::path beside = folder / WideText(name);
        if (depth < 4 && std::filesystem::exists(beside, error))
            if (std::string missing = MissingImport(beside, depth + 1); !missing.empty())
                return missing;
    }
    return {};
}

// Why `file` did not load: a library of the other width gets words of its
// own, since Windows' read as though the file were damaged, and so does a
// library it needs that is missing, since Windows' say "module" as though
// the file itself were not there.
std::string LoadFailure(const std::filesystem::path &file, DWORD code)
{
    const int width = PortableExecutable(file).Width();
    if (width != 0 && width != ProgramWidth)
        return "it is a " + std::to_string(width) + "-bit library, which only the " + std::to_string(width)
            + "-bit build of this program can load (this is the " + std::to_string(ProgramWidth) + "-bit build)";
    if (code == ERROR_MOD_NOT_FOUND) {
        if (const std::string missing = MissingImport(file); !missing.empty())
            return "it needs " + missing + ", which is neither in its folder nor in the system's";
        return "a library it needs, or one that library needs, is missing";
    }
    return SystemMessage(code, PathText(file.filename()));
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
    // The search the process keeps from the start (the program's folder and
    // the system's, LibrarySearchHardening.h) has no place for the folder
    // the library was found in, often one on PATH: without it, a helper the
    // library loads by name later from beside itself would not be found.
    // Should the folder not be added, that helper alone is missing.
    void *folder = AddDllDirectory(file.parent_path().c_str());
    return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module, folder)), PathText(file), {}};
}

DynamicLibrary::~DynamicLibrary()
{
    FreeLibrary(static_cast<HMODULE>(handle_));
    if (searchedFolder_)
        RemoveDllDirectory(searchedFolder_);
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

#include "LinkerCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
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

}  // namespace

DynamicLibrary::Opening DynamicLibrary::OpenFile(const std::filesystem::path &file)
{
    const std::string path = PathText(file);
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, path, WithoutLeadingPath(LoaderError(), path)};
    return {std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, nullptr)), path, {}};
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

namespace {

// The folders the dynamic linker searches last, after its cache: glibc
// tells them through dlinfo, among the search path of the program itself.
std::vector<std::filesystem::path> DefaultLibraryDirectories()
{
    std::vector<std::filesystem::path> directories;
#ifdef __GLIBC__
    void *program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size;
    if (program && dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto *info = reinterpret_cast<Dl_serinfo *>(storage.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                if (info->dls_serpath[i].dls_flags == LA_SER_DEFAULT)
                    directories.emplace_back(info->dls_serpath[i].dls_name);
    }
    if (program)
        dlclose(program);
#endif
    if (directories.empty())
        directories = {"/lib", "/usr/lib"};
    return directories;
}

}  // namespace

std::vector<std::filesystem::path> SystemLibraryFiles(const std::string &fileName)
{
    std::vector<std::filesystem::path> files;
    // An empty or relative entry would mean the current directory or a
    // folder below it: only absolute ones are taken. The linker splits the
    // variable at colons and semicolons alike.
    if (const char *variable = std::getenv("LD_LIBRARY_PATH")) {
        const std::string entries = variable;
        std::size_t start = 0;
        while (start <= entries.size()) {
            const std::size_t end = std::min(entries.find_first_of(":;", start), entries.size());
            const std::filesystem::path directory = entries.substr(start, end - start);
            if (directory.is_absolute())
                files.push_back(directory / fileName);
            start = end + 1;
        }
    }
    for (std::filesystem::path &file : LinkerCacheEntries(fileName))
        files.push_back(std::move(file));
    for (const std::filesystem::path &directory : DefaultLibraryDirectories())
        files.push_back(directory / fileName);
    return files;
}

std::string PathText(const std::filesystem::path &path)
{
    return path.string();
}

#endif
