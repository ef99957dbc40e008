/*
 * Builds the device selection's eight rows. DetectDevices reads GetDevices' mask once, then asks
 * DetectRow for each index in order. DetectRow tests that index's bit and queries present devices
 * for their product ID. It labels each as Tarvex or as its hexadecimal ID with the unsupported
 * suffix. foundSupported ends true when any row is supported.
 */
#include "DeviceDetection.h"

#include "Kestrix.h"

#include <cstdint>
#include <cstdio>

namespace {

bool IsSupportedProduct(uint32_t productId) { return productId == 0x4001 || productId == 0x4002; }

// "00AB", "89ABCDEF": upper-case hexadecimal, never fewer than four digits.
std::string ProductIdText(uint32_t productId)
{
    char text[16];
    // %04X pads short IDs: 0xAB gives "00AB", and wider IDs keep every digit. Sixteen bytes hold
    // the eight digits of any 32-bit value and the terminator.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(productId));
    return text;
}

}

DetectedRow DetectRow(int index, uint32_t mask, uint32_t &productId)
{
    DetectedRow row;
    std::string text = "<no device at this index>";
    // Indices run 0 to 7, so the shift stays inside 32 bits: a mask of 5 (bits 0 and 2) marks
    // devices at rows 0 and 2 only.
    if (mask & (1u << index)) {
        // The query's result says nothing we rely on; the ID it leaves is what counts.
        QueryDeviceInfo(index, &productId, nullptr, nullptr, nullptr, nullptr);
        row.present = true;
        row.productId = productId;
        if (IsSupportedProduct(productId)) {
            text = "Tarvex";
            row.supported = true;
        } else {
            text = ProductIdText(productId) + UnsupportedRowSuffix;
        }
    }
    row.text = std::to_string(index) + ": " + text;
    return row;
}

Detection DetectDevices()
{
    Detection detection;
    uint32_t productId = 0;
    const auto mask = static_cast<uint32_t>(GetDevices());
    for (int i = 0; i < DetectedIndices; ++i) {
        detection.rows[i] = DetectRow(i, mask, productId);
        detection.foundSupported = detection.foundSupported || detection.rows[i].supported;
    }
    return detection;
}
