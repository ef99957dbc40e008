#include "ClockRate.h"

#include "Playback.h"
#include "device/Kestrix.h"

#include <cmath>
#include <stdexcept>

namespace {
// The slider's range; below 1 the divisor has no meaning at all.
constexpr int LowestSetting = 1;
constexpr int HighestSetting = 125;
}

std::string ApplyClockRate(int position)
{
    if (position < LowestSetting || position > HighestSetting)
        throw std::out_of_range("The clock rate must be between 1 and 125 KHz, not " + std::to_string(position) + ".");

    const double clockHz = position * 1000.0;
    // std::lround takes halves away from zero: 64 kHz (187.5) gives 188.
    const auto divisor = static_cast<int32_t>(std::lround(KestrixMasterClockHz / clockHz));

    // Sent on every change, playing or not; the board's answer tells us nothing we act on.
    GenericVendorWrite(DeviceIndex, KestrixSetClockDivisor, 0, divisor, 0, nullptr);

    return std::to_string(position) + "KHz";
}
