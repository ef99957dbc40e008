// Finding and using the maker's library on Windows: each kind of library
// the loader may meet (plain names, decorated names, a function missing,
// the other width), folders named with non-ASCII letters, and the order of
// the program's own search, which never takes the current directory, for
// the library or for the library it needs in turn.
#include "WindowsSupport.h"

#include "device/Kestrix.h"
#include "device/KestrixBackend.h"
#include "device/LibraryLoader.h"

#include <doctest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Makes each of the six calls once through `backend` and checks that every
// argument reached the library and every answer came back intact.
void CheckCallsPassThrough(KestrixBackend &backend)
{
    const ScratchDirectory scratch;
    const std::filesystem::path log = scratch.Path() / "calls.log";
    const ScopedVariable logVariable(L"KESTRIX_STANDIN_LOG", log.wstring());
    const ScopedVariable devices(L"KESTRIX_STANDIN_DEVICES", L"0x85");
    const ScopedVariable products(L"KESTRIX_STANDIN_PRODUCTS", L"2=4002");

    CHECK(backend.GetDevices() == 0x85);
    uint32_t productId = 0;
    CHECK(backend.QueryDeviceInfo(2, &productId, nullptr, nullptr, nullptr, nullptr) == 0);
    CHECK(productId == 0x4002);
    CHECK(backend.QueryDeviceInfo(5, &productId, nullptr, nullptr, nullptr, nullptr) == 1167);
    double clockHz = 12345.5;
    backend.DACOutputOpen(3, &clockHz);
    backend.DACOutputSetCount(3, 2);
    uint16_t values[] = {1, 65535, 3, 40000};
    CHECK(backend.DACOutputFrame(3, 2, values) == 0);
    backend.GenericVendorWrite(3, KestrixSetClockDivisor, 0, 96, 0, nullptr);

    CHECK(LinesOf(log) == std::vector<std::string>{
        "GetDevices result=133",
        "QueryDeviceInfo device=2 productId=given extras=null,null,null,null filled=4002 result=0",
        "QueryDeviceInfo device=5 productId=given extras=null,null,null,null filled=none result=1167",
        "DACOutputOpen device=3 clockHz=12345.5 result=0",
        "DACOutputSetCount device=3 count=2 result=0",
        "DACOutputFrame device=3 frames=2 count=2 values=1,65535,3,40000 result=0",
        "GenericVendorWrite device=3 request=0xb2 value=0 index=96 length=0 data=null result=0",
    });
}

constexpr int Width = sizeof(void *) * 8;
constexpr int OtherWidth = Width == 64 ? 32 : 64;

}  // namespace

TEST_CASE("each kind of library, through the loader")
{
    struct Case {
        std::string variant;
        std::string problem;  // after the file's path; empty when the library is usable
    };
    const std::string other = std::to_string(OtherWidth);
    const Case cases[] = {
        {"plain", ""},
        {"decorated", ""},
        {"incomplete", " has no function DACOutputFrame"},
        {"other-width", " could not be loaded: it is a " + other + "-bit library, which only the " + other
             + "-bit build of this program can load (this is the " + std::to_string(Width) + "-bit build)"},
        {"missing-dependency", " could not be loaded: it needs StandinDependency.dll, which is neither in its folder "
                               "nor in the system's"},
    };
    for (const Case &c : cases) {
        CAPTURE(c.variant);
        const std::filesystem::path directory = StandinDirectory(c.variant);
        KestrixLibraryLookup lookup = LoadKestrixLibraryFrom({directory}, false);
        CHECK(lookup.path == Utf8(directory / KestrixLibraryFileName));
        if (c.problem.empty()) {
            CHECK(lookup.problem == "");
            REQUIRE(lookup.backend);
            CheckCallsPassThrough(*lookup.backend);
        } else {
            CHECK(!lookup.backend);
            CHECK(lookup.problem == lookup.path + c.problem);
        }
    }
}

TEST_CASE("the system's words for a file that is no library name the file, never \"%1\"")
{
    // Windows says "%1 is not a valid Win32 application", Wine "Bad EXE
    // format for %1".
    const std::filesystem::path directory = StandinDirectory("not-a-library");
    const KestrixLibraryLookup lookup = LoadKestrixLibraryFrom({directory}, false);
    const std::string start = Utf8(directory / KestrixLibraryFileName) + " could not be loaded: ";
    REQUIRE(lookup.problem.starts_with(start));
    const std::string words = lookup.problem.substr(start.size());
    CAPTURE(words);
    CHECK(words.find('%') == std::string::npos);
    CHECK(words.find("Kestrix.dll") != std::string::npos);
}

TEST_CASE("libraries in folders named with non-ASCII letters")
{
    const ScratchDirectory scratch;
    for (const std::string variant : {"plain", "incomplete"}) {
        CAPTURE(variant);
        const std::filesystem::path folder = scratch.Path() / FromUtf8("Bibliothèque ΩΣ " + variant);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(StandinDirectory(variant) / KestrixLibraryFileName, folder / KestrixLibraryFileName);

        KestrixLibraryLookup lookup = LoadKestrixLibraryFrom({folder}, false);
        const std::string expected = Utf8(scratch.Path()) + "\\Bibliothèque ΩΣ " + variant + "\\Kestrix.dll";
        CHECK(lookup.path == expected);
        if (variant == "plain") {
            REQUIRE(lookup.backend);
            CHECK(lookup.backend->GetDevices() == 1);
        } else {
            CHECK(lookup.problem == expected + " has no function DACOutputFrame");
        }
    }
}

TEST_CASE("the program's search: the system folders, then the absolute folders on PATH, never the current directory")
{
    // The stand-ins' parent folder is the current directory throughout, so
    // that a relative entry such as "plain" names a real library.
    const std::filesystem::path root = StandinDirectory("plain").parent_path();
    const ScratchDirectory scratch;
    const std::wstring plain = StandinDirectory("plain").wstring();
    struct Case {
        std::string name;
        std::wstring path;           // PATH's value
        std::filesystem::path cwd;   // the current directory
        std::string found;           // the variant found, or "" for none
        int32_t devices;             // what the library found answers to GetDevices; 0 when it is unusable
    };
    const Case cases[] = {
        {"an absolute entry", plain, root, "plain", 1},
        {"a quoted entry", L"\"" + plain + L"\"", root, "plain", 1},
        {"after a folder without one", scratch.Path().wstring() + L";" + StandinDirectory("decorated").wstring(), root,
         "decorated", 1},
        {"the first found decides", StandinDirectory("incomplete").wstring() + L";" + plain, root, "incomplete", 0},
        {"a relative entry", L"plain", root, "", 0},
        {"the current folder's own entry", L".", StandinDirectory("plain"), "", 0},
        {"only in the current folder", scratch.Path().wstring(), StandinDirectory("plain"), "", 0},
        {"a folder relative to the drive", plain.substr(2), root, "", 0},
        // The copy of the library it needs that lies beside it answers 2,
        // the one in the current directory 3; both need a system library.
        {"its own dependency from its folder, not the current one", StandinDirectory("with-dependency").wstring(),
         StandinDirectory("planted-dependency"), "with-dependency", 2},
        // It loads its helper by name only when asked, long after it was
        // loaded: the copy beside it answers 4.
        {"a helper it loads by name later, from its folder, not the current one",
         StandinDirectory("loads-later-with-helper").wstring(), StandinDirectory("planted-dependency"),
         "loads-later-with-helper", 4},
    };
    for (const Case &c : cases) {
        CAPTURE(c.name);
        const ScopedVariable path(L"PATH", c.path);
        const ScopedCurrentDirectory cwd(c.cwd);
        const KestrixLibraryLookup lookup = LoadKestrixLibrary();
        if (c.found.empty()) {
            CHECK(lookup.path == "");
            CHECK(!lookup.backend);
        } else {
            CHECK(lookup.path == Utf8(StandinDirectory(c.found) / KestrixLibraryFileName));
            CAPTURE(lookup.problem);
            CHECK(static_cast<bool>(lookup.backend) == (c.devices != 0));
            if (lookup.backend)
                CHECK(lookup.backend->GetDevices() == c.devices);
        }
    }
}

TEST_CASE("a library the maker's library loads by name later never comes from the current directory")
{
    // The planted copy answers 3; with nothing of that name found, the
    // stand-in answers 1.
    const ScopedCurrentDirectory cwd(StandinDirectory("planted-dependency"));
    const KestrixLibraryLookup lookup = LoadKestrixLibraryFrom({StandinDirectory("loads-later")}, false);
    REQUIRE(lookup.backend);
    CHECK(lookup.backend->GetDevices() == 1);
}

TEST_CASE("a library in the program's own folder comes first")
{
    const ScopedVariable path(L"PATH", StandinDirectory("decorated").wstring());
    const KestrixLibraryLookup lookup = LoadKestrixLibrary();
    CHECK(lookup.path == Utf8(ExecutableDirectory() / KestrixLibraryFileName));
    CHECK(lookup.backend);
}
