// doctest's own main, and no Windows error boxes: a test that fails hard
// must end with its message on the console, never wait for a click. The
// current directory is kept out of the library search first, as the
// programs do.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

#include "device/LibrarySearchHardening.h"

#include <windows.h>

int main(int argc, char **argv)
{
    KeepCurrentDirectoryOutOfLibrarySearch();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    return doctest::Context(argc, argv).run();
}
