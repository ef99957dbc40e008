// Which implementation answers: the loader's search through given
// directories, the program's own choice with no library about, and a test's
// replacement. The stand-in libraries are built into directories of their own.
#include "device/Kestrix.h"
#include "device/KestrixBackend.h"
#include "device/KestrixChoice.h"
#include "device/LibraryLoader.h"
#include "device/SimulatedBoard.h"
#include "tests/support/RecordingDevice.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {

// True only when a file was found (path not empty) and the folder holding it, compared in
// canonical form, is the given directory, so a relative or linked spelling of the same folder
// still matches.
bool IsIn(const std::string &path, const QString &directory)
{
    return !path.empty() && QFileInfo(QString::fromStdString(path)).canonicalPath() == QFileInfo(directory).canonicalFilePath();
}

}  // namespace

// QtTest runs these slots in their declared order, so withNoLibraryTheSimulatedBoardAnswers sees
// the program's own choice before any table row loads a library; scratch_ holds the folders made
// here and is removed with the test object.
class KestrixChoiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    // Set in initTestCase to a folder inside scratch_ that stays empty.
    QString emptyDir_;
    // Both folders come from the build as macros; initTestCase checks that each holds a file named
    // KestrixLibraryFileName.
    QString standinDir_ = STANDIN_DIR;
    QString incompleteDir_ = INCOMPLETE_STANDIN_DIR;

    // Where each directory name used in the tables below really is.
    QString Resolve(const QString &name) const
    {
        // Maps the names used in the data tables to real folders; any other name, such as ".",
        // goes through as written, so relative names reach the loader unchanged.
        if (name == "empty")
            return emptyDir_;
        if (name == "standin")
            return standinDir_;
        if (name == "incomplete")
            return incompleteDir_;
        return name;
    }

    // Returns the written file's path, or empty when the file cannot be opened or fewer bytes were
    // written; callers treat empty as failure. Zero-byte contents count as written.
    QString WriteLibraryFile(const QString &name, const QByteArray &contents)
    {
        const QString directory = scratch_.filePath(name);
        QDir().mkpath(directory);
        QFile file(directory + "/" + KestrixLibraryFileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return {};
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        emptyDir_ = scratch_.filePath("empty");
        QVERIFY(QDir().mkpath(emptyDir_));
        QVERIFY(QFileInfo::exists(standinDir_ + "/" + KestrixLibraryFileName));
        QVERIFY(QFileInfo::exists(incompleteDir_ + "/" + KestrixLibraryFileName));
    }

    // Run from the stand-in's directory: the program's own search must not
    // pick it up from there. First, before the tables below load stand-ins.
    void withNoLibraryTheSimulatedBoardAnswers()
    {
        // The working directory is restored right after the choice is taken, so later slots start
        // from where they began.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(standinDir_));
        const KestrixChoice &choice = ActiveKestrixChoice();
        QDir::setCurrent(previous);

        // Checked before the skip below, so even where a maker's library is installed, the file in
        // the current directory must not be the one chosen.
        QVERIFY2(!IsIn(choice.libraryPath, standinDir_), choice.libraryPath.c_str());
        if (choice.source == KestrixSource::MakersLibrary)
            QSKIP("A maker's library is installed on this machine");
        QCOMPARE(int(choice.source), int(KestrixSource::SimulatedBoard));
        QCOMPARE(QString::fromStdString(choice.libraryPath), QString());
        QCOMPARE(QString::fromStdString(choice.problem), QString());
        QVERIFY(ActiveSimulatedBoard() != nullptr);

        uint32_t productId = 0;
        QCOMPARE(GetDevices(), 1);
        QCOMPARE(QueryDeviceInfo(0, &productId, nullptr, nullptr, nullptr, nullptr), 0);
        QCOMPARE(productId, 0x4001u);
        // Zero, since nothing has been sent to this board yet.
        QCOMPARE(ActiveSimulatedBoard()->State().latestValuesPerFrame, 0);
    }

    void lookup_data()
    {
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<QString>("foundIn");    // empty: no file found
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("problem");    // %1 stands for the file found

        // Row order is what the rows check: the first directory holding a file decides, even when
        // that file is unusable, and "." is skipped though the working directory holds a library.
        QTest::newRow("no directories") << QStringList{} << "" << false << "";
        QTest::newRow("an empty directory") << QStringList{"empty"} << "" << false << "";
        QTest::newRow("a usable library") << QStringList{"standin"} << "standin" << true << "";
        QTest::newRow("directories in turn") << QStringList{"empty", "standin"} << "standin" << true << "";
        QTest::newRow("the first found decides") << QStringList{"standin", "incomplete"} << "standin" << true << "";
        QTest::newRow("a function missing") << QStringList{"incomplete"} << "incomplete" << false
                                            << "%1 has no function DACOutputFrame";
        QTest::newRow("an unusable first is not passed over") << QStringList{"incomplete", "standin"} << "incomplete"
                                                              << false << "%1 has no function DACOutputFrame";
        QTest::newRow("a relative directory is skipped") << QStringList{"."} << "" << false << "";
    }

    void lookup()
    {
        QFETCH(QStringList, directories);
        QFETCH(QString, foundIn);
        QFETCH(bool, usable);
        QFETCH(QString, problem);

        // From the stand-in's own directory, so "." would find it if relative
        // directories were searched.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(standinDir_));
        std::vector<std::filesystem::path> paths;
        for (const QString &name : directories)
            paths.emplace_back(Resolve(name).toStdString());
        // The flag is false here, so only the listed directories are searched; systemSearch passes
        // true with an empty list, and LD_LIBRARY_PATH decides there.
        const KestrixLibraryLookup lookup = LoadKestrixLibraryFrom(paths, false);
        QDir::setCurrent(previous);

        // For foundIn "standin" this is STANDIN_DIR followed by "/" and KestrixLibraryFileName;
        // for an empty foundIn, no path at all.
        const QString expectedPath = foundIn.isEmpty() ? QString() : Resolve(foundIn) + "/" + KestrixLibraryFileName;
        QCOMPARE(QString::fromStdString(lookup.path), expectedPath);
        // arg fills %1, so "%1 has no function DACOutputFrame" becomes the incomplete folder's
        // file path followed by " has no function DACOutputFrame".
        QCOMPARE(QString::fromStdString(lookup.problem), problem.isEmpty() ? problem : problem.arg(expectedPath));
        QCOMPARE(lookup.backend != nullptr, usable);
        if (usable)
            QCOMPARE(lookup.backend->GetDevices(), 1);
    }

    // The system's search as the program walks it, from the folder above
    // the stand-in's, so that "." and "standin" name folders that hold one:
    // an empty or relative LD_LIBRARY_PATH entry is never searched.
    void systemSearch_data()
    {
        QTest::addColumn<QString>("searchPath");  // LD_LIBRARY_PATH; %1 the incomplete stand-in's folder
        QTest::addColumn<QString>("foundIn");     // empty: no file found
        QTest::addColumn<QString>("problem");     // a part of the problem told; empty: none

        // Only the incomplete folder and the folder from NEEDS_MISSING_STANDIN_DIR are absolute,
        // so only the last two rows find a file.
        QTest::newRow("an empty entry") << "/opt/x:" << "" << "";
        QTest::newRow("only empty entries") << "::" << "" << "";
        QTest::newRow("the current directory") << "./standin" << "" << "";
        QTest::newRow("a relative folder") << "standin;standin/" << "" << "";
        // The empty entry, "." and "standin" are passed over, and the absolute folder after them
        // is found, with its missing function reported.
        QTest::newRow("an absolute folder after them") << ":.:standin:%1" << "incomplete" << "has no function";
        QTest::newRow("a library it needs is missing")
            << QString(NEEDS_MISSING_STANDIN_DIR) << NEEDS_MISSING_STANDIN_DIR << "libStandinDependency.so";
    }

    void systemSearch()
    {
        QFETCH(QString, searchPath);
        QFETCH(QString, foundIn);
        QFETCH(QString, problem);

        const QString previousDirectory = QDir::currentPath();
        const QByteArray previousPath = qgetenv("LD_LIBRARY_PATH");
        // From the parent of standinDir_, "." and the relative "standin" both name folders that
        // hold a library, so finding nothing proves they were skipped.
        QVERIFY(QDir::setCurrent(QFileInfo(standinDir_).path()));
        qputenv("LD_LIBRARY_PATH", QString(searchPath).replace("%1", incompleteDir_).toLocal8Bit());
        const KestrixLibraryLookup lookup = LoadKestrixLibraryFrom({}, true);
        // The environment is put back before any check, so a failing row cannot leave its search
        // path behind for the next one.
        qputenv("LD_LIBRARY_PATH", previousPath);
        QDir::setCurrent(previousDirectory);

        // Skips only for a file found outside standinDir_; a file found inside it is a real
        // failure and falls through to the comparison.
        if (foundIn.isEmpty() && !lookup.path.empty() && !IsIn(lookup.path, standinDir_))
            QSKIP("A maker's library is installed on this machine");
        const QString expectedPath = foundIn.isEmpty() ? QString() : Resolve(foundIn) + "/" + KestrixLibraryFileName;
        QCOMPARE(QString::fromStdString(lookup.path), expectedPath);
        // No row on this table has a usable library, so the backend is null in every row.
        QVERIFY(!lookup.backend);
        QVERIFY2(problem.isEmpty() ? lookup.problem.empty() : QString::fromStdString(lookup.problem).contains(problem),
                 lookup.problem.c_str());
    }

    void aFileThatIsNoLibrary_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("text") << QByteArray("This is not a library, it is a note.\n").repeated(40);
        QTest::newRow("empty") << QByteArray();
    }

    void aFileThatIsNoLibrary()
    {
        QFETCH(QByteArray, contents);

        // The data tag names the folder, so each row writes its own file under scratch_.
        const QString file = WriteLibraryFile(QTest::currentDataTag(), contents);
        QVERIFY(!file.isEmpty());
        const KestrixLibraryLookup lookup =
            LoadKestrixLibraryFrom({QFileInfo(file).path().toStdString()}, false);

        QVERIFY(!lookup.backend);
        QCOMPARE(QString::fromStdString(lookup.path), file);
        const QString problem = QString::fromStdString(lookup.problem);
        const QString start = file + " could not be loaded: ";
        // The message must begin with the path and the fixed phrase and carry the loader's reason
        // after it; an empty reason fails.
        QVERIFY2(problem.startsWith(start) && problem.size() > start.size(), qPrintable(problem));
    }

    void aReplacementAnswersUntilRemoved_data()
    {
        QTest::addColumn<bool>("isBoard");
        QTest::newRow("a recording device") << false;
        QTest::newRow("a board of the test's own") << true;
    }

    void aReplacementAnswersUntilRemoved()
    {
        QFETCH(bool, isBoard);

        // Copied by value, so the checks after the block compare against the choice as it stood
        // before the replacement.
        const KestrixChoice normal = ActiveKestrixChoice();
        SimulatedBoard *normalBoard = ActiveSimulatedBoard();
        {
            // Declared before inPlace, so inPlace is destroyed first and takes the replacement out
            // of place before the object is freed.
            std::unique_ptr<KestrixBackend> replacement;
            std::optional<ScopedKestrixBackend> inPlace;
            SimulatedBoard *ownBoard = nullptr;
            RecordingDevice *recorder = nullptr;
            if (isBoard) {
                auto board = std::make_unique<SimulatedBoard>([] { return int64_t(0); });
                ownBoard = board.get();
                replacement = std::move(board);
                inPlace.emplace(*replacement);
            } else {
                // No ScopedKestrixBackend here: the recording device puts itself in place on
                // construction.
                auto device = std::make_unique<RecordingDevice>();  // puts itself in place
                // A value unlike the board's 1, so GetDevices shows which implementation answered.
                device->devicesMask = 0xA5;
                recorder = device.get();
                replacement = std::move(device);
            }

            QCOMPARE(int(ActiveKestrixChoice().source), int(KestrixSource::Replaced));
            // ownBoard stays null for the recording device, so no simulated board is active while
            // it answers.
            QCOMPARE(ActiveSimulatedBoard(), ownBoard);
            QCOMPARE(GetDevices(), isBoard ? 1 : 0xA5);
            QCOMPARE(DACOutputSetCount(0, 5), 0);
            // The recorder's last call must be the one just made, with its arguments, proving the
            // call reached the replacement.
            if (recorder)
                QCOMPARE(QString::fromStdString(recorder->calls.back().Describe()), QString("DACOutputSetCount(0, 5)"));
        }
        // Once the block's objects are gone, the earlier source, library path and board answer
        // again.
        QCOMPARE(int(ActiveKestrixChoice().source), int(normal.source));
        QCOMPARE(ActiveKestrixChoice().libraryPath, normal.libraryPath);
        QCOMPARE(ActiveSimulatedBoard(), normalBoard);
    }
};

// APPLESS: no application object is made, which these slots do not need.
QTEST_APPLESS_MAIN(KestrixChoiceTest)
#include "KestrixChoiceTest.moc"
