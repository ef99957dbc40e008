/*
 * Holds the device selection's shared state: DetectInto fills DeviceSupported row by row while
 * handing each row's text on, and ChoosableIndex later reads that array to decide whether Go may
 * end the dialog. Beep goes through one replaceable function, which ScopedBeep swaps in while it
 * lives.
 */
#include "DeviceChoice.h"

#include "WindowTexts.h"
#include "device/DeviceDetection.h"
#include "device/Kestrix.h"

#include <cstdint>
#include <utility>

std::array<bool, 8> DeviceSupported{};

std::string_view DetectInto(const std::function<void(const std::string &row)> &appendRow)
{
    bool foundSupported = false;
    uint32_t productId = 0;
    const auto mask = static_cast<uint32_t>(GetDevices());
    for (int i = 0; i < DetectedIndices; ++i) {
        // Cleared first: a query that fails leaves this index unchosen.
        DeviceSupported[i] = false;
        const DetectedRow row = DetectRow(i, mask, productId);
        DeviceSupported[i] = row.supported;
        foundSupported = foundSupported || row.supported;
        appendRow(row.text);
    }
    return foundSupported ? WindowTexts::ChooseDeviceText : WindowTexts::NoDeviceFoundText;
}

int ChoosableIndex(int selectedRow)
{
    // A selection of -1 (none), a row past the detected indices, or a row without a supported
    // board all give -1.
    if (selectedRow >= 0 && selectedRow < DetectedIndices && DeviceSupported[selectedRow])
        return selectedRow;
    return -1;
}

namespace {
std::function<void()> &BeepFunction()
{
    static std::function<void()> beep;
    return beep;
}
}

ScopedBeep::ScopedBeep(std::function<void()> beep) : ScopedReplacement(BeepFunction(), std::move(beep)) {}

void Beep(void (*systemBeep)())
{
    if (const auto &beep = BeepFunction())
        beep();
    else
        systemBeep();
}
