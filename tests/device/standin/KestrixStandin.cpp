// A stand-in for the board maker's library, built as a real shared library
// that exports the six functions. It writes one line per call, with every
// argument, to the file named by KESTRIX_STANDIN_LOG, and answers as the
// KESTRIX_STANDIN_* variables say (tests/device/README.md describes both).
// Built a second time without DACOutputFrame, as a library that lacks one,
// and on Windows also as one that needs a library of its own.
#include "device/Kestrix.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#ifdef KESTRIX_STANDIN_DEVICES_FROM_DEPENDENCY
// Built so, the stand-in needs a library of its own, as the maker's needs
// its USB one, and takes GetDevices' default answer from it: the answer
// tells which copy of that library the loader chose.
extern "C" int32_t StandinDependencyDevices(void);
#endif
#ifdef KESTRIX_STANDIN_LOADS_DEPENDENCY_LATER
// Built so, the stand-in loads that library itself, by name, at each
// GetDevices, as a maker's library may load a helper it was not linked
// with: what the process's default search order then finds decides the
// answer (1 when nothing of that name is found). It lets the helper go
// again, so that the next stand-in a test loads searches afresh.
#include <windows.h>
#endif

namespace {

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

void Log(const std::string &line)
{
    const std::string file = Variable("KESTRIX_STANDIN_LOG");
    if (file.empty())
        return;
    if (std::FILE *log = std::fopen(file.c_str(), "a")) {
        std::fputs(line.c_str(), log);
        std::fputc('\n', log);
        std::fclose(log);
    }
}

const char *Given(const void *address)
{
    return address ? "given" : "null";
}

std::string Hex(unsigned long value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

int32_t DevicesMask()
{
    const std::string mask = Variable("KESTRIX_STANDIN_DEVICES");
    if (mask.empty()) {
#ifdef KESTRIX_STANDIN_DEVICES_FROM_DEPENDENCY
        return StandinDependencyDevices();
#elif defined(KESTRIX_STANDIN_LOADS_DEPENDENCY_LATER)
        HMODULE dependency = LoadLibraryW(L"StandinDependency.dll");
        using Devices = int32_t (*)(void);
        const auto devices = dependency
            ? reinterpret_cast<Devices>(reinterpret_cast<void *>(GetProcAddress(dependency, "StandinDependencyDevices")))
            : nullptr;
        const int32_t answer = devices ? devices() : 1;
        if (dependency)
            FreeLibrary(dependency);
        return answer;
#else
        return 1;
#endif
    }
    return static_cast<int32_t>(std::strtoul(mask.c_str(), nullptr, mask.rfind("0x", 0) == 0 ? 16 : 10));
}

// "0=4001,1=4002,2=AB": hex product IDs by index.
std::map<int32_t, uint32_t> ProductIds()
{
    std::string list = Variable("KESTRIX_STANDIN_PRODUCTS");
    if (list.empty())
        list = "0=4001";
    std::map<int32_t, uint32_t> products;
    std::istringstream entries(list);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const auto index = static_cast<int32_t>(std::strtol(entry.substr(0, equals).c_str(), nullptr, 10));
        products[index] = static_cast<uint32_t>(std::strtoul(entry.substr(equals + 1).c_str(), nullptr, 16));
    }
    return products;
}

#ifndef KESTRIX_STANDIN_WITHOUT_DACOUTPUTFRAME
// "5:200": from the 5th DACOutputFrame call on, 200 answers of 21. The calls
// are counted afresh whenever the variable's value changes.
bool Busy()
{
    static std::string spell;
    static long calls = 0;
    const std::string now = Variable("KESTRIX_STANDIN_BUSY");
    if (now != spell) {
        spell = now;
        calls = 0;
    }
    ++calls;
    long first = 0, count = 0;
    if (std::sscanf(spell.c_str(), "%ld:%ld", &first, &count) != 2)
        return false;
    return calls >= first && calls < first + count;
}

// "30": each batch is refused (answered 21) for 30 milliseconds from its
// first call on, then accepted, as by a board whose queue is full for a
// while before each batch finds room.
bool RefusingStill()
{
    using Clock = std::chrono::steady_clock;
    static bool refusing = false;
    static Clock::time_point since;
    const long milliseconds = std::strtol(Variable("KESTRIX_STANDIN_REFUSE_FOR").c_str(), nullptr, 10);
    if (milliseconds <= 0)
        return false;
    const Clock::time_point now = Clock::now();
    if (!refusing) {
        refusing = true;
        since = now;
    }
    if (now - since < std::chrono::milliseconds(milliseconds))
        return true;
    refusing = false;
    return false;
}

// "20": each DACOutputFrame call takes 20 milliseconds, as a board's does
// while it takes in data, so that a program playing at full speed writes a
// log of a practical size, and a busy spell lasts a while.
void Pace()
{
    const long milliseconds = std::strtol(Variable("KESTRIX_STANDIN_PACE").c_str(), nullptr, 10);
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
#endif

std::map<int32_t, int32_t> &ValuesPerFrame()
{
    static std::map<int32_t, int32_t> counts;
    return counts;
}

}  // namespace

extern "C" {

int32_t KESTRIX_CALL GetDevices(void)
{
    const int32_t mask = DevicesMask();
    Log("GetDevices result=" + std::to_string(mask));
    return mask;
}

int32_t KESTRIX_CALL QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d)
{
    const std::map<int32_t, uint32_t> products = ProductIds();
    const auto found = products.find(device);
    std::string filled = "none";
    int32_t result = 1167;
    if (found != products.end() && productId) {
        *productId = found->second;
        filled = Hex(found->second);
        result = 0;
    }
    std::ostringstream line;
    line << "QueryDeviceInfo device=" << device << " productId=" << Given(productId) << " extras=" << Given(a) << ','
         << Given(b) << ',' << Given(c) << ',' << Given(d) << " filled=" << filled << " result=" << result;
    Log(line.str());
    return result;
}

int32_t KESTRIX_CALL DACOutputOpen(int32_t device, double *clockHz)
{
    char clock[64] = "null";
    if (clockHz)
        std::snprintf(clock, sizeof clock, "%.17g", *clockHz);
    Log("DACOutputOpen device=" + std::to_string(device) + " clockHz=" + clock + " result=0");
    return 0;
}

int32_t KESTRIX_CALL DACOutputSetCount(int32_t device, int32_t count)
{
    ValuesPerFrame()[device] = count;
    Log("DACOutputSetCount device=" + std::to_string(device) + " count=" + std::to_string(count) + " result=0");
    return 0;
}

#ifndef KESTRIX_STANDIN_WITHOUT_DACOUTPUTFRAME
int32_t KESTRIX_CALL DACOutputFrame(int32_t device, int32_t frames, uint16_t *values)
{
    const int32_t count = ValuesPerFrame()[device];
    const bool busy = Busy();
    const int32_t result = busy || RefusingStill() ? KestrixNotReady : 0;
    std::ostringstream line;
    line << "DACOutputFrame device=" << device << " frames=" << frames << " count=" << count << " values=";
    if (!values) {
        line << "null";
    } else if (frames > 0 && count > 0) {
        const long long total = static_cast<long long>(frames) * count;
        for (long long i = 0; i < total; ++i)
            line << (i ? "," : "") << values[i];
    }
    line << " result=" << result;
    Log(line.str());
    Pace();
    return result;
}
#endif

int32_t KESTRIX_CALL GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length,
                                        void *data)
{
    std::ostringstream line;
    line << "GenericVendorWrite device=" << device << " request=0x" << Hex(static_cast<uint32_t>(request))
         << " value=" << value << " index=" << index << " length=" << length << " data=" << Given(data)
         << " result=0";
    Log(line.str());
    return 0;
}

}
