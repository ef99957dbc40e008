// A device for tests: takes the place of the device library while it
// lives, records every call with its arguments, and answers as scripted.
#pragma once

#include "device/KestrixBackend.h"
#include "device/KestrixChoice.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct DeviceCall {
    std::string function;          // "GetDevices", "DACOutputFrame", ...
    int32_t device = -1;           // -1 for GetDevices
    std::vector<int64_t> args;     // the further integer arguments, in order
    double clockHz = 0;            // DACOutputOpen's clock
    std::vector<uint16_t> values;  // DACOutputFrame: frames times the count set last
    bool nullPointers = true;      // QueryDeviceInfo's four extras / GenericVendorWrite's data were all null

    // "DACOutputFrame(0, 2, [1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8])", for comparing whole sequences.
    std::string Describe() const;
};

class RecordingDevice : public KestrixBackend {
public:

    // Scripted answers.
    uint32_t devicesMask = 0x1;                 // GetDevices' result
    std::map<int32_t, uint32_t> productIds{{0, 0x4001}};  // an index not listed leaves the variable untouched
    std::deque<int32_t> frameResults;           // DACOutputFrame's next answers; 0 once empty
    std::function<void(const DeviceCall &)> onCall;  // runs after each call is recorded

    std::vector<DeviceCall> calls;

    std::vector<std::string> Described() const;
    std::vector<DeviceCall> CallsTo(const std::string &function) const;
    void Clear() { calls.clear(); }

    int32_t GetDevices() override;
    int32_t QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d) override;
    int32_t DACOutputOpen(int32_t device, double *clockHz) override;
    int32_t DACOutputSetCount(int32_t device, int32_t count) override;
    int32_t DACOutputFrame(int32_t device, int32_t frames, uint16_t *values) override;
    int32_t GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length, void *data) override;

private:
    void Record(DeviceCall call);
    std::map<int32_t, int32_t> valuesPerFrame_;
    const ScopedKestrixBackend inPlace_{*this};  // the device calls come here while it lives
};
