// A library the stand-in can be built to need, as the maker's library needs
// its USB one. The test that uses it leaves it where the loader never
// looks, so that the stand-in that needs it cannot load.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t StandinDependencyDevices(void)
{
    return 2;
}
