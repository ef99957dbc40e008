// The program's entry: the application object, the main window (which runs
// the device selection while it is created), and the event loop.
#include "Unit1.h"
#include "boardwindow/SimulatedBoardWindow.h"
#include "device/KestrixChoice.h"
#include "playback/EventPump.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "tarvex-player needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "to run it without one, use: xvfb-run -a %s\n", argv[0]);
        return 1;
    }

    // The program reads no arguments, so none reach the toolkit either.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    SetEventPump([] { QCoreApplication::processEvents(); });

    // Without hardware the simulated board shows what it plays in a window
    // of its own, so nobody mistakes it for a real board.
    std::unique_ptr<SimulatedBoardWindow> boardWindow;
    if (SimulatedBoard *board = ActiveSimulatedBoard()) {
        boardWindow = std::make_unique<SimulatedBoardWindow>(*board, WhySimulatedBoard(ActiveKestrixChoice()));
        boardWindow->show();
    }

    TForm1 form;
    if (form.DeviceChosen())
        form.show();
    return application.exec();
}
