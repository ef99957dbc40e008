// A library the stand-in Kestrix.dll can be built to need in turn. It is
// built twice, answering differently: one copy lies beside the stand-in,
// the other in a folder that plays the current directory, and the answer
// shows which of the two the loader took. It needs a system library itself,
// version.dll, which the test programs do not load and which only the
// system's folders hold.
#include <cstdint>
#include <windows.h>

extern "C" __declspec(dllexport) int32_t StandinDependencyDevices(void)
{
    // No file has an empty name, so the system library answers 0.
    if (GetFileVersionInfoSizeW(L"", nullptr) != 0)
        return 0;
    return STANDIN_DEPENDENCY_DEVICES;
}
