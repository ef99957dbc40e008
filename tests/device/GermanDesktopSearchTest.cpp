// The system's library search on a desktop in German, where the loader's
// messages come translated: finding no file must still mean "no library",
// and a file that is not a library must still be reported with its path,
// in the loader's untranslated words. Run with a directory on
// LD_LIBRARY_PATH that holds a libKestrix.so which is a text file.
#include "device/DynamicLibrary.h"
#include "device/LibraryLoader.h"

#include <QtTest>

#include <clocale>
#include <dlfcn.h>

namespace {

const char *const NameFoundNowhere = "libTarvexFoundNowhere.so";

}

class GermanDesktopSearchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void foundOrNotInEveryLanguage_data();
    void foundOrNotInEveryLanguage();
};

void GermanDesktopSearchTest::initTestCase()
{
    QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8"),
             "the locale de_DE.UTF-8 is not installed; scripts/install-deps generates it");
    // Without the loader's German messages this test would prove nothing.
    QVERIFY(!dlopen(NameFoundNowhere, RTLD_NOW));
    const QString raw = QString::fromLocal8Bit(dlerror());
    QVERIFY2(!raw.contains("cannot open shared object file"),
             qPrintable("the loader's messages are not translated (" + raw
                        + "); scripts/install-deps installs the German ones with locales"));
}

void GermanDesktopSearchTest::foundOrNotInEveryLanguage_data()
{
    QTest::addColumn<QString>("searchPath");  // LD_LIBRARY_PATH
    QTest::addColumn<QString>("found");       // the file the search found; empty: none

    QTest::newRow("nothing of that name on the path") << QString("/nonexistent") << QString();
    QTest::newRow("a text file named like the library")
        << QString(NOT_A_LIBRARY_DIR) << QString(NOT_A_LIBRARY_DIR "/") + KestrixLibraryFileName;
}

void GermanDesktopSearchTest::foundOrNotInEveryLanguage()
{
    QFETCH(QString, searchPath);
    QFETCH(QString, found);
    const QByteArray previous = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", searchPath.toLocal8Bit());
    const KestrixLibraryLookup lookup = LoadKestrixLibraryFrom({}, true);
    qputenv("LD_LIBRARY_PATH", previous);

    QVERIFY(!lookup.backend);
    if (found.isEmpty() && !lookup.path.empty())
        QSKIP("A maker's library is installed on this machine");
    QCOMPARE(QString::fromStdString(lookup.path), found);
    // A reason exactly when a file was found, in the loader's own words.
    QVERIFY2(lookup.problem.empty() == found.isEmpty(), lookup.problem.c_str());
    if (!found.isEmpty())
        QVERIFY2(lookup.problem.find("invalid ELF header") != std::string::npos, lookup.problem.c_str());
}

QTEST_APPLESS_MAIN(GermanDesktopSearchTest)
#include "GermanDesktopSearchTest.moc"
