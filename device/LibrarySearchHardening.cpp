#include "LibrarySearchHardening.h"

#ifdef _WIN32
#include <windows.h>
#endif

void KeepCurrentDirectoryOutOfLibrarySearch()
{
#ifdef _WIN32
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // For whatever still uses the older order (a search with explicit
    // flags the default ones do not cover), the empty string takes the
    // current directory out of it.
    SetDllDirectoryW(L"");
#endif
}
