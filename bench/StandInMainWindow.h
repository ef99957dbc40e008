// A window laid out like the program's main window (slider, labels, two
// buttons, the instructions memo), shown while a benchmark plays, so that
// the event pump has what it has in the program. The real main window runs
// the device selection when it is created, which a benchmark cannot answer.
#pragma once

#include <QWidget>

#include <memory>

std::unique_ptr<QWidget> ShowStandInMainWindow();
