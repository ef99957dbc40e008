// tarvex-cli: plays and checks waveform files from a terminal or a script,
// on the same device access and playback as the window program.
#include "Commands.h"
#include "Console.h"
#include "device/LibrarySearchHardening.h"

int main(int argc, char *argv[])
{
    KeepCurrentDirectoryOutOfLibrarySearch();
    return RunCommandLine(Utf8Arguments(argc, argv));
}
