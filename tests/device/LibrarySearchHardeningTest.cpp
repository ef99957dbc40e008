// Whether the LD_LIBRARY_PATH a process started with lets the dynamic linker
// take the libraries a loaded library needs from the current directory,
// for environments as /proc/self/environ holds them.
#include "device/LibrarySearchHardening.h"

#include <QtTest>

#include <string>

using namespace Qt::StringLiterals;

// Each row pairs a raw environment block, laid out as /proc/self/environ holds it, with the
// entries LibrarySearchProblemIn should name; an empty name means the function must return an
// empty string.
class LibrarySearchHardeningTest : public QObject {
    Q_OBJECT

private slots:
    void startUpEnvironment_data()
    {
        QTest::addColumn<QByteArray>("environment");  // the variables, each ending with a NUL
        QTest::addColumn<QString>("named");           // the entries the problem names; empty: no problem

        // Puts LD_LIBRARY_PATH after another variable, so the parser must look past the first NUL;
        // with("/x:") gives "HOME=/root\0LD_LIBRARY_PATH=/x:\0".
        const auto with = [](const char *value) { return "HOME=/root\0LD_LIBRARY_PATH="_ba + value + '\0'; };
        QTest::newRow("unset") << "HOME=/root\0PATH=/usr/bin\0"_ba << "";
        QTest::newRow("nothing at all") << QByteArray() << "";
        QTest::newRow("set but empty, which the linker ignores") << with("") << "";
        QTest::newRow("absolute folders") << with("/opt/x:/usr/local/lib;/y") << "";
        QTest::newRow("an empty entry first") << with(":/x") << "an empty entry";
        QTest::newRow("an empty entry last") << with("/x:") << "an empty entry";
        QTest::newRow("an empty entry between") << with("/x::/y") << "an empty entry";
        QTest::newRow("empty entries only") << with("::") << "an empty entry";
        QTest::newRow("the current directory") << with(".") << "\".\"";
        QTest::newRow("a relative folder after ';'") << with("/x;lib") << "\"lib\"";
        // Each entry is named once, in the order it first appears, joined by commas and a final
        // "and"; the second "lib" and the second empty entry add nothing.
        QTest::newRow("several, each once")
            << with("lib:/x:.::lib;") << "\"lib\", \".\" and an empty entry";
        // Only the later, faulty setting produces a problem.
        QTest::newRow("set twice, the second at fault")
            << "LD_LIBRARY_PATH=/x\0LD_LIBRARY_PATH=lib\0"_ba << "\"lib\"";
        // Names that merely contain LD_LIBRARY_PATH must not match.
        QTest::newRow("a variable of another name") << "MY_LD_LIBRARY_PATH=.\0LD_LIBRARY_PATHS=.\0"_ba << "";
    }

    void startUpEnvironment()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QString, named);

        // toStdString keeps the embedded NULs, because QByteArray carries its own length.
        const QString problem = QString::fromStdString(LibrarySearchProblemIn(environment.toStdString()));
        if (named.isEmpty()) {
            QCOMPARE(problem, QString());
            return;
        }
        // Only the start of the message and two of its phrases are fixed, so the rest of the
        // wording can change.
        QVERIFY2(problem.startsWith("LD_LIBRARY_PATH held " + named + " when this process started"),
                 qPrintable(problem));
        QVERIFY2(problem.contains("from the current directory") && problem.contains("without them"),
                 qPrintable(problem));
    }
};

QTEST_APPLESS_MAIN(LibrarySearchHardeningTest)
#include "LibrarySearchHardeningTest.moc"
