#include "LibraryLoader.h"

#include "DynamicLibrary.h"
#include "Kestrix.h"
#include "KestrixBackend.h"
#include "LibrarySearchHardening.h"

#include <system_error>

namespace {

// The maker's library, answering through the addresses of its functions.
class LoadedKestrixLibrary : public KestrixBackend {
public:
    explicit LoadedKestrixLibrary(std::unique_ptr<DynamicLibrary> library) : library_(std::move(library)) {}

    // Fills in every function; returns the names of those the library lacks.
    std::vector<std::string> Resolve()
    {
        std::vector<std::string> missing;
        Find(getDevices_, "GetDevices", 0, missing);
        Find(queryDeviceInfo_, "QueryDeviceInfo", 24, missing);
        Find(outputOpen_, "DACOutputOpen", 8, missing);
        Find(outputSetCount_, "DACOutputSetCount", 8, missing);
        Find(outputFrame_, "DACOutputFrame", 12, missing);
        Find(vendorWrite_, "GenericVendorWrite", 24, missing);
        return missing;
    }

    int32_t GetDevices() override { return getDevices_(); }
    int32_t QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d) override
    {
        return queryDeviceInfo_(device, productId, a, b, c, d);
    }
    int32_t DACOutputOpen(int32_t device, double *clockHz) override { return outputOpen_(device, clockHz); }
    int32_t DACOutputSetCount(int32_t device, int32_t count) override { return outputSetCount_(device, count); }
    int32_t DACOutputFrame(int32_t device, int32_t frames, uint16_t *values) override
    {
        return outputFrame_(device, frames, values);
    }
    int32_t GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length,
                               void *data) override
    {
        return vendorWrite_(device, request, value, index, length, data);
    }

private:
    // The declarations in Kestrix.h give each pointer its exact type,
    // calling convention included. `argumentBytes` is what the arguments
    // take on a 32-bit stack, 4 bytes each.
    template <typename Function>
    void Find(Function &function, const std::string &name, int argumentBytes, std::vector<std::string> &missing)
    {
        function = reinterpret_cast<Function>(library_->Function(name.c_str()));
#ifdef _WIN32
        // 32-bit compilers decorate a __stdcall function's name with those
        // bytes, with a leading underscore or without, and a library built
        // without a list of its exports keeps the decorated names.
        const std::string decorated = name + "@" + std::to_string(argumentBytes);
        for (const std::string &alias : {"_" + decorated, decorated})
            if (!function)
                function = reinterpret_cast<Function>(library_->Function(alias.c_str()));
#else
        (void)argumentBytes;
#endif
        if (!function)
            missing.push_back(name);
    }

    std::unique_ptr<DynamicLibrary> library_;
    decltype(&::GetDevices) getDevices_ = nullptr;
    decltype(&::QueryDeviceInfo) queryDeviceInfo_ = nullptr;
    decltype(&::DACOutputOpen) outputOpen_ = nullptr;
    decltype(&::DACOutputSetCount) outputSetCount_ = nullptr;
    decltype(&::DACOutputFrame) outputFrame_ = nullptr;
    decltype(&::GenericVendorWrite) vendorWrite_ = nullptr;
};

std::string MissingFunctions(const std::string &path, const std::vector<std::string> &missing)
{
    std::string names;
    for (const std::string &name : missing)
        names += (names.empty() ? "" : ", ") + name;
    return path + (missing.size() == 1 ? " has no function " : " has no functions ") + names;
}

KestrixLibraryLookup Use(DynamicLibrary::Opening opening)
{
    KestrixLibraryLookup lookup;
    lookup.path = opening.path;
    if (!opening.library) {
        lookup.problem = opening.path + " could not be loaded: " + opening.error;
        return lookup;
    }
    auto library = std::make_unique<LoadedKestrixLibrary>(std::move(opening.library));
    const std::vector<std::string> missing = library->Resolve();
    if (!missing.empty()) {
        lookup.problem = MissingFunctions(opening.path, missing);
        return lookup;
    }
    lookup.backend = std::move(library);
    return lookup;
}

}  // namespace

namespace {

// Loads the file found, unless the libraries it needs could come from the
// current directory. The programs start again without the entries that
// would allow it, so only a process that cannot (a script's interpreter,
// with the C interface inside it) ever meets this refusal.
KestrixLibraryLookup Open(const std::filesystem::path &file)
{
#ifndef _WIN32
    if (const std::string problem = StartUpLibrarySearchProblem(); !problem.empty())
        return {nullptr, PathText(file), PathText(file) + " was not loaded, as " + problem};
#endif
    return Use(DynamicLibrary::OpenFile(file));
}

// The first of the files that exists decides: one that cannot be used is
// reported, not passed over.
KestrixLibraryLookup UseFirstExisting(const std::vector<std::filesystem::path> &files)
{
    for (const std::filesystem::path &file : files) {
        std::error_code error;
        if (file.is_absolute() && std::filesystem::exists(file, error))
            return Open(file);
    }
    return {};
}

}  // namespace

KestrixLibraryLookup LoadKestrixLibraryFrom(const std::vector<std::filesystem::path> &directories,
                                            bool thenSystemSearch)
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path &directory : directories)
        files.push_back(directory / KestrixLibraryFileName);
    if (thenSystemSearch) {
#ifdef _WIN32
        for (const std::filesystem::path &directory : SystemLibraryDirectories())
            files.push_back(directory / KestrixLibraryFileName);
#else
        for (std::filesystem::path &file : SystemLibraryFiles(KestrixLibraryFileName))
            files.push_back(std::move(file));
#endif
    }
    return UseFirstExisting(files);
}

KestrixLibraryLookup LoadKestrixLibrary()
{
    std::vector<std::filesystem::path> directories;
    if (std::filesystem::path own = ExecutableDirectory(); !own.empty())
        directories.push_back(own);
    return LoadKestrixLibraryFrom(directories, true);
}
