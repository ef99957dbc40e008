#include "FixtureFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

// A fixture that cannot be made is no finding about the program: the test
// run stops there and says why.
QString FixtureFiles::Write(const QByteArray &content, const QString &name) const
{
    const QString path = Path(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QString FixtureFiles::Pipe(const QString &name) const
{
    const QString path = Path(name);
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("cannot make the named pipe %s: %s", qPrintable(path), std::strerror(errno));
    return path;
}
