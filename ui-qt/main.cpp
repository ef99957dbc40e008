// The program's entry: the application object, the start-up (the main
// window runs the device selection while it is created), and the event loop.
#include "StartUp.h"
#include "device/LibrarySearchHardening.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with its platform-plugin error; say
// instead what the program needs and how to run it headless.
bool DisplayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

}

int main(int, char *argv[])
{
    KeepCurrentDirectoryOutOfLibrarySearch();
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "tarvex-player needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "to run it without one, use: xvfb-run -a %s\n", argv[0]);
        return 1;
    }

    // The program reads no arguments, so none reach the toolkit either.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    const ProgramWindows windows = StartProgram();
    return application.exec();
}
