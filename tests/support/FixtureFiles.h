// Data files for a test, in a temporary directory of its own that goes
// when the FixtureFiles does.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class FixtureFiles {
public:
    // Writes `content` to the file `name`; gives its path.
    QString Write(const QByteArray &content, const QString &name = QStringLiteral("wave.txt")) const;
    // Makes a named pipe called `name`; gives its path.
    QString Pipe(const QString &name) const;
    // The path `name` has here, for a file left absent or made otherwise.
    QString Path(const QString &name) const { return dir_.filePath(name); }
    // The directory itself.
    QString Directory() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// A table column that makes the file its row is about, among the fixture
// files or elsewhere, and gives its path.
using FixtureFile = std::function<QString(const FixtureFiles &)>;
Q_DECLARE_METATYPE(FixtureFile)
