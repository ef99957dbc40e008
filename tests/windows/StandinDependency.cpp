// A library the stand-in Kestrix.dll can be built to need in turn. It is
// built twice, answering differently: one copy lies beside the stand-in,
// the other in a folder that plays the current directory, and the answer
// shows which of the two the loader took.
#include <cstdint>

extern "C" __declspec(dllexport) int32_t StandinDependencyDevices(void)
{
    return STANDIN_DEPENDENCY_DEVICES;
}
