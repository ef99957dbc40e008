/*
 * Stands in for the device library in tests. Each entry point builds a DeviceCall from its name,
 * device and integer arguments and passes it to Record, which stores it and hands it to the onCall
 * hook. Each then returns zero or, for DACOutputFrame, a scripted result. DACOutputFrame copies as
 * many values as its frames times the count that DACOutputSetCount last set for that device.
 * Describe and Described turn the stored calls into text, and CallsTo picks them out by name.
 */
#include "RecordingDevice.h"

#include <sstream>
#include <utility>

// For example, GenericVendorWrite(0, 1, 2, 3, 4, nullptr) reads "GenericVendorWrite(0, 1, 2, 3,
// 4)": a device of -1 is left out, and "non-null" is added only when a pointer was given.
std::string DeviceCall::Describe() const
{
    std::ostringstream text;
    text << function << '(';
    bool first = true;
    // Puts ", " before every item but the first.
    auto separate = [&] { if (!first) text << ", "; first = false; };
    if (device >= 0) { separate(); text << device; }
    if (function == "DACOutputOpen") { separate(); text << clockHz; }
    for (int64_t arg : args) { separate(); text << arg; }
    if (function == "DACOutputFrame") {
        separate();
        text << '[';
        for (size_t i = 0; i < values.size(); ++i)
            text << (i ? " " : "") << values[i];
        text << ']';
    }
    if (!nullPointers) { separate(); text << "non-null"; }
    text << ')';
    return text.str();
}

std::vector<std::string> RecordingDevice::Described() const
{
    std::vector<std::string> lines;
    for (const DeviceCall &call : calls)
        lines.push_back(call.Describe());
    return lines;
}

std::vector<DeviceCall> RecordingDevice::CallsTo(const std::string &function) const
{
    std::vector<DeviceCall> found;
    for (const DeviceCall &call : calls)
        if (call.function == function)
            found.push_back(call);
    return found;
}

namespace {
// A device of -1, as GetDevices records, is one that Describe leaves out.
DeviceCall Call(std::string function, int32_t device = -1, std::vector<int64_t> args = {})
{
    DeviceCall call;
    call.function = std::move(function);
    call.device = device;
    call.args = std::move(args);
    return call;
}
}

void RecordingDevice::Record(DeviceCall call)
{
    calls.push_back(std::move(call));
    // The hook gets the call after it is stored, so it already finds the call in calls.
    if (onCall)
        onCall(calls.back());
}

int32_t RecordingDevice::GetDevices()
{
    Record(Call("GetDevices"));
    return static_cast<int32_t>(devicesMask);
}

int32_t RecordingDevice::QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d)
{
    auto found = productIds.find(device);
    // The product id is written only for a device listed in productIds and a non-null pointer;
    // otherwise the caller's value stays as it was.
    if (found != productIds.end() && productId)
        *productId = found->second;
    DeviceCall call = Call("QueryDeviceInfo", device);
    call.nullPointers = !a && !b && !c && !d;
    Record(std::move(call));
    return 0;
}

int32_t RecordingDevice::DACOutputOpen(int32_t device, double *clockHz)
{
    DeviceCall call = Call("DACOutputOpen", device);
    // A null clock pointer is recorded as -1.
    call.clockHz = clockHz ? *clockHz : -1;
    Record(std::move(call));
    return 0;
}

int32_t RecordingDevice::DACOutputSetCount(int32_t device, int32_t count)
{
    valuesPerFrame_[device] = count;
    Record(Call("DACOutputSetCount", device, {count}));
    return 0;
}

int32_t RecordingDevice::DACOutputFrame(int32_t device, int32_t frames, uint16_t *values)
{
    DeviceCall call = Call("DACOutputFrame", device, {frames});
    // Multiplied in 64 bits so that frames times the count cannot overflow; a count of zero or
    // below, or a null pointer, records no values.
    const int64_t count = static_cast<int64_t>(frames) * valuesPerFrame_[device];
    if (values && count > 0)
        call.values.assign(values, values + count);
    int32_t result = 0;
    // Results are used once each, in order, and every later frame call gets 0 when none are left.
    if (!frameResults.empty()) {
        result = frameResults.front();
        frameResults.pop_front();
    }
    Record(std::move(call));
    return result;
}

int32_t RecordingDevice::GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length, void *data)
{
    DeviceCall call = Call("GenericVendorWrite", device, {request, value, index, length});
    call.nullPointers = data == nullptr;
    Record(std::move(call));
    return 0;
}
