// A library the stand-in can be built to need, as the maker's library needs
// its USB one. It is built twice, answering differently: one copy lies
// where the loader never looks unless told, the other is planted in a
// current directory by a test, and the answer shows which the loader took.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t StandinDependencyDevices(void)
{
    return STANDIN_DEPENDENCY_DEVICES;
}
