// Whatever answers the six device library calls: the maker's library,
// the built-in simulated board, or a test's own stand-in.
#pragma once

#include <cstdint>

class KestrixBackend {
public:
    virtual ~KestrixBackend() = default;

    virtual int32_t GetDevices() = 0;
    virtual int32_t QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d) = 0;
    virtual int32_t DACOutputOpen(int32_t device, double *clockHz) = 0;
    virtual int32_t DACOutputSetCount(int32_t device, int32_t count) = 0;
    virtual int32_t DACOutputFrame(int32_t device, int32_t frames, uint16_t *values) = 0;
    virtual int32_t GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length, void *data) = 0;
};
