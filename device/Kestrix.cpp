// The six exported names, each handed to whichever implementation answers.
#include "Kestrix.h"

#include "KestrixBackend.h"
#include "KestrixChoice.h"

extern "C" {

int32_t KESTRIX_CALL GetDevices(void)
{
    // ActiveKestrixBackend makes the choice on the first of these calls, so the first one loads
    // the maker's library or builds the simulated board.
    return ActiveKestrixBackend().GetDevices();
}

int32_t KESTRIX_CALL QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d)
{
    // Every argument goes through unchanged. While a ScopedKestrixBackend lives, its backend
    // answers each of the six calls instead.
    return ActiveKestrixBackend().QueryDeviceInfo(device, productId, a, b, c, d);
}

int32_t KESTRIX_CALL DACOutputOpen(int32_t device, double *clockHz)
{
    return ActiveKestrixBackend().DACOutputOpen(device, clockHz);
}

int32_t KESTRIX_CALL DACOutputSetCount(int32_t device, int32_t count)
{
    return ActiveKestrixBackend().DACOutputSetCount(device, count);
}

int32_t KESTRIX_CALL DACOutputFrame(int32_t device, int32_t frames, uint16_t *values)
{
    // Whatever the backend returns, KestrixNotReady included, reaches the caller as given.
    return ActiveKestrixBackend().DACOutputFrame(device, frames, values);
}

int32_t KESTRIX_CALL GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length, void *data)
{
    return ActiveKestrixBackend().GenericVendorWrite(device, request, value, index, length, data);
}

}
