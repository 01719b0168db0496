// Squeezo as its own process: the command line a nightly job uses, a full disk, a read-only folder,
// and a run killed part-way.
#include "DataFileCompactor.h"
#include "FolderSnapshot.h"
#include "SampleDataFile.h"
#include "SqueezoProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The same password that commandLine() writes into defaults.ini and the other tests pipe to the
// program; they have to change together.
const auto kShippedPassword = u"864209753"_s;
// The child's exit code when it cannot give up root; it differs from the 0, 1 and 2 expected of
// the program, so the test can tell the two apart.
constexpr int kUnprivilegedStart = 125;

// The program without a display, with its own user key folder.
QProcessEnvironment headlessEnvironment(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    // Points into the test's temporary folder, so the user's own configuration neither affects the
    // run nor is changed by it.
    env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    return env;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A data file with two thirds of its rows deleted, so that compaction shrinks it.
bool makeThinnedFile(const QString &path, const QString &password, int rows)
{
    // Of 300 rows the 100 with ids 3, 6 and so on up to 300 stay. SQLite keeps the freed pages in
    // the file, so it does not shrink until it is compacted.
    return SampleDataFile::create(path, password, rows)
           && SampleDataFile::execute(path, password, u"DELETE FROM items WHERE id % 3 <> 0"_s);
}

} // namespace

// Runs the program against a fresh folder for each test. The data file has a subfolder to itself,
// away from the program and its configuration, so a snapshot of that folder shows only what
// happened to the data file and beside it.
class TestSqueezoCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void commandLine_data();
    void commandLine();
    void failsWithNoRoomLeft();
    void failsInReadOnlyFolder();
    void interruptedRunLeavesTheFileIntact();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataDir;
    QString m_configHome;
};

void TestSqueezoCommand::init()
{
    // Replacing the pointer deletes the folder of the previous test with all it holds.
    m_dir = std::make_unique<QTemporaryDir>();
    m_dataDir = m_dir->filePath(u"data"_s);
    m_configHome = m_dir->filePath(u"config"_s);
    QVERIFY(QDir().mkpath(m_dataDir));
}

void TestSqueezoCommand::commandLine_data()
{
    QTest::addColumn<QStringList>("args"); // FILE stands for the data file
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("filePassword");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    const QStringList compact = {u"--compact"_s, u"FILE"_s};
    // defaults.ini holds another password, so this succeeds only if the one from the input is
    // used.
    QTest::newRow("password on standard input") << compact << "Kasse 7\n"_ba << u"Kasse 7"_s << 0 << u"成功!\n"_s;
    // Only the first line counts, and its carriage return is not part of the password.
    QTest::newRow("line ended by CR LF") << compact << "Kasse 7\r\nmore\n"_ba << u"Kasse 7"_s << 0 << u"成功!\n"_s;
    QTest::newRow("wrong password on standard input") << compact << "Kasse 8\n"_ba << u"Kasse 7"_s << 1 << u"失败!\n"_s;
    // The setting has the right password here, yet the run must fail: input that is given wins,
    // with no second try from the setting.
    QTest::newRow("input before the setting") << compact << "Kasse 8\n"_ba << kShippedPassword << 1 << u"失败!\n"_s;
    // With no input at all, the password comes from defaults.ini.
    QTest::newRow("password from the setting") << compact << QByteArray() << kShippedPassword << 0 << u"成功!\n"_s;
    // Refused although the password is right, and with code 2, apart from the 1 of the other
    // failures.
    QTest::newRow("password on the command line")
        << QStringList{u"--compact"_s, u"FILE"_s, u"Kasse 7"_s} << QByteArray() << u"Kasse 7"_s << 2 << u"失败!\n"_s;
    QTest::newRow("no file named") << QStringList{u"--compact"_s} << "Kasse 7\n"_ba << u"Kasse 7"_s << 1 << u"失败!\n"_s;
}

void TestSqueezoCommand::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, filePassword);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // A copy is run so that defaults.ini can be put beside it without touching the build folder.
    const QString programDir = m_dir->filePath(u"program"_s);
    QVERIFY(QDir().mkpath(programDir));
    const QString program = SqueezoProcess::copyInto(programDir);
    QVERIFY(!program.isEmpty());
    QVERIFY(writeFile(programDir + u"/defaults.ini"_s, "[Squeezo]\r\nPassword=864209753\r\n"));
    const QString path = m_dataDir + u"/data.mdb"_s;
    QVERIFY(makeThinnedFile(path, filePassword, 300));
    const auto before = FolderSnapshot::take(m_dataDir);
    const qint64 sizeBefore = QFileInfo(path).size();
    const std::optional<QStringList> contents = SampleDataFile::contents(path, filePassword);
    // Puts the real path, known only now, in place of the word from the table.
    args.replaceInStrings(u"FILE"_s, path);

    const SqueezoProcess::Result result = SqueezoProcess::run(program, args, input, headlessEnvironment(m_configHome));

    QCOMPARE(result.output, output);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(SampleDataFile::contents(path, filePassword), contents);
    if (exitCode == 0) {
        // A third of the rows is left, so the file must come out at less than half its size.
        QCOMPARE_LT(QFileInfo(path).size(), sizeBefore / 2);
        QCOMPARE(FolderSnapshot::take(m_dataDir).keys(), QStringList{u"data.mdb"_s});
    } else {
        // contents() has opened the file between the two snapshots, so this also relies on its
        // leaving no byte changed and no log behind.
        QCOMPARE(FolderSnapshot::take(m_dataDir), before);
    }
}

// Writing the copy fails part-way, as on a full disk: the process may write no file beyond 64 KiB.
void TestSqueezoCommand::failsWithNoRoomLeft()
{
    const QString path = m_dataDir + u"/data.mdb"_s;
    QVERIFY(makeThinnedFile(path, kShippedPassword, 600));
    // The compacted copy must itself pass the limit or nothing would fail: the 200 rows left carry
    // 1000 bytes of cover each, 200000 in all against 65536.
    QCOMPARE_GT(QFileInfo(path).size(), 3 * 64 * 1024);
    const auto before = FolderSnapshot::take(m_dataDir);
    // Runs in the child before the program is loaded, so the test process keeps its own limits;
    // the file size limit and the ignored signal both carry over into the program.
    const auto smallDisk = [] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
    };

    const SqueezoProcess::Result result = SqueezoProcess::run(SqueezoProcess::program(), {u"--compact"_s, path},
                                                              "864209753\n", headlessEnvironment(m_configHome), smallDisk);

    QCOMPARE(result.output, u"失败!\n"_s);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(FolderSnapshot::take(m_dataDir), before);
}

// Run as a user who may not write into the folder (root may write anywhere, so the program then
// runs as "nobody").
void TestSqueezoCommand::failsInReadOnlyFolder()
{
    const QString path = m_dataDir + u"/data.mdb"_s;
    QVERIFY(makeThinnedFile(path, kShippedPassword, 100));
    const auto everyoneMay = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The file itself is writable for everyone, so that the folder is the only thing in the way.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // QTemporaryDir makes its folder for the owner alone; another user has to be able to pass
    // through it to reach the data.
    QVERIFY(QFile::setPermissions(m_dir->path(), everyoneMay));
    // Write permission goes last, after the data file has been made in the folder.
    QVERIFY(QFile::setPermissions(m_dataDir, everyoneMay & ~QFileDevice::WriteOwner));
    const auto before = FolderSnapshot::take(m_dataDir);
    const bool root = ::geteuid() == 0;
    const auto unprivileged = [root] {
        // The groups go before the user id, since after setuid() the process may no longer change
        // them. If a step fails, the child ends at once with the agreed code and never starts the
        // program.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(kUnprivilegedStart);
    };

    const SqueezoProcess::Result result = SqueezoProcess::run(SqueezoProcess::program(), {u"--compact"_s, path},
                                                              "864209753\n", headlessEnvironment(m_configHome), unprivileged);
    // Given back before the checks below can leave the function, so that the temporary folder can
    // be emptied.
    QVERIFY(QFile::setPermissions(m_dataDir, everyoneMay));

    if (result.exitCode == kUnprivilegedStart)
        QSKIP("cannot run the program as an unprivileged user here");
    QCOMPARE(result.output, u"数据文件或它所在的文件夹是只读的，不能压缩。\n失败!\n"_s);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(FolderSnapshot::take(m_dataDir), before);
}

// The process is killed while it writes the compacted copy. The data file must be as it was; the
// half-written copy it leaves is cleared by the next run.
void TestSqueezoCommand::interruptedRunLeavesTheFileIntact()
{
    const QString path = m_dataDir + u"/data.mdb"_s;
    // About 4000 rows stay, some 4 MB of copy, which leaves time to catch the run between 256 KiB
    // and its end.
    QVERIFY(makeThinnedFile(path, kShippedPassword, 12000));
    const std::optional<QStringList> contents = SampleDataFile::contents(path, kShippedPassword);
    QVERIFY(contents);
    // Only the data file's digest is kept, because the killed run is expected to leave another
    // file beside it.
    const QByteArray digest = FolderSnapshot::take(m_dataDir).value(u"data.mdb"_s);

    QProcess process;
    process.setProcessEnvironment(headlessEnvironment(m_configHome));
    process.start(SqueezoProcess::program(), {u"--compact"_s, path});
    QVERIFY(process.waitForStarted());
    process.write("864209753\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForBytesWritten());
    QString copy;
    QElapsedTimer waited;
    waited.start();
    // Looks about every half millisecond for a copy that has passed 256 KiB, so the kill lands in
    // the middle of the writing. If the program ends first or a minute passes, the name stays
    // empty and the test fails below.
    while (copy.isEmpty() && process.state() == QProcess::Running && waited.elapsed() < 60000) {
        const QFileInfoList started = QDir(m_dataDir).entryInfoList({u"~CP*"_s}, QDir::Files | QDir::Hidden);
        if (!started.isEmpty() && started.first().size() > 256 * 1024)
            copy = started.first().fileName();
        else
            QThread::usleep(500);
    }
    // SIGKILL cannot be caught, so the program gets no chance to tidy up.
    process.kill();
    process.waitForFinished();
    QVERIFY2(!copy.isEmpty(), "the program ended before it could be interrupted");
    QVERIFY(FolderSnapshot::compactLeftovers(m_dataDir).contains(copy));
    QCOMPARE(FolderSnapshot::take(m_dataDir).value(u"data.mdb"_s), digest);

    // The next run goes through the class in this process; it must both compact the file and clear
    // the killed run's copy.
    QCOMPARE(squeezo::DataFileCompactor(path, kShippedPassword).run(), squeezo::CompactOutcome::Compacted);
    QCOMPARE(FolderSnapshot::compactLeftovers(m_dataDir), QStringList());
    // Rows are compared here and not digests, since compaction rewrites the file.
    QCOMPARE(SampleDataFile::contents(path, kShippedPassword), contents);
}

// Sets up a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestSqueezoCommand)
#include "tst_squeezo_command.moc"
