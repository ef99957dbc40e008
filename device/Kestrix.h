// The six device library calls, with the names, arguments and calling
// convention of the board maker's library. The program defines them itself
// (Kestrix.cpp), handing each call to the implementation chosen: the
// maker's library, whose functions LibraryLoader looks up with these same
// types, or the simulated board. Every function but GetDevices takes the
// device index first; every argument travels as a 32-bit value.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define KESTRIX_CALL __stdcall
#else
#define KESTRIX_CALL
#endif

extern "C" {

// Bit i set: a device is present at index i.
int32_t KESTRIX_CALL GetDevices(void);
// Fills *productId for the device; the four further arguments are null.
int32_t KESTRIX_CALL QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d);
// Prepares the DACs to take frames at *clockHz.
int32_t KESTRIX_CALL DACOutputOpen(int32_t device, double *clockHz);
// Values per frame for the DACOutputFrame calls that follow.
int32_t KESTRIX_CALL DACOutputSetCount(int32_t device, int32_t count);
// Queues frames of 16-bit values, back to back in channel order.
// Returns KestrixNotReady while the board cannot take them yet.
int32_t KESTRIX_CALL DACOutputFrame(int32_t device, int32_t frames, uint16_t *values);
// A vendor request; request 0xB2 with the divisor as index sets the clock to 12 MHz / divisor.
int32_t KESTRIX_CALL GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length, void *data);

}

// DACOutputFrame's answer while the board's queue has no room (Windows' ERROR_NOT_READY).
inline constexpr int32_t KestrixNotReady = 21;
// The vendor request that sets the board's clock divisor.
inline constexpr int32_t KestrixSetClockDivisor = 0xB2;
// The board's master clock, which the divisor divides.
inline constexpr double KestrixMasterClockHz = 12000000.0;
// The board's outputs: DACs 0 to 7, one value of a frame each.
inline constexpr std::size_t DacCount = 8;
