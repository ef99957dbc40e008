// A board that takes every call at once and does nothing with it, so that
// what is measured is the program's own work and never a wait for a board.
#pragma once

#include "device/KestrixBackend.h"

#include <cstdint>

class AcceptingBoard : public KestrixBackend {
public:
    uint64_t framesTaken = 0;  // so the batches cannot be optimised away

    int32_t GetDevices() override { return 1; }
    int32_t QueryDeviceInfo(int32_t, uint32_t *productId, void *, void *, void *, void *) override
    {
        *productId = 0x4001;
        return 0;
    }
    int32_t DACOutputOpen(int32_t, double *) override { return 0; }
    int32_t DACOutputSetCount(int32_t, int32_t) override { return 0; }
    int32_t DACOutputFrame(int32_t, int32_t frames, uint16_t *) override
    {
        framesTaken += static_cast<uint64_t>(frames);
        return 0;
    }
    int32_t GenericVendorWrite(int32_t, int32_t, int32_t, int32_t, int32_t, void *) override { return 0; }
};
