#include "InputFile.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

bool IsStandardInput(const std::string &file) { return file == StandardInputArgument; }

WaveformFile LoadInput(const std::string &file)
{
    if (!IsStandardInput(file))
        return WaveformFile::Load(file);
#ifdef _WIN32
    // In text mode Windows would turn CR LF into LF and stop at a Ctrl-Z;
    // the file is read as the bytes it is.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return WaveformFile::ReadStream(StandardInputName, stdin);
}
