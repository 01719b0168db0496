// Compaction of the data file in place: what it keeps, what it refuses, and what it leaves behind.
#include "DataFileCompactor.h"
#include "FolderSnapshot.h"
#include "SampleDataFile.h"
#include "platform/CipherDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using squeezo::CompactOutcome;
using squeezo::DataFileCompactor;

// Lets the outcome be a column in the data table of refusesBadInput().
Q_DECLARE_METATYPE(squeezo::CompactOutcome)

namespace {

const auto kPassword = u"864209753"_s;

// The bad inputs of the table below, made in `folder`; returns the path to hand to the tool.
QString prepareBadInput(const QString &kind, const QString &folder)
{
    const QString path = folder + u"/data.mdb"_s;
    // Returns before anything is made, so the folder stays empty.
    if (kind == u"empty path"_s)
        return QString();
    if (kind == u"not a database"_s) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(8192, 'x'));
    } else if (kind == u"folder"_s) {
        QDir(folder).mkdir(u"data.mdb"_s);
    } else if (kind == u"empty file"_s) {
        QFile(path).open(QIODevice::WriteOnly);
    } else if (kind == u"fifo"_s) {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    } else if (kind != u"missing file"_s) {
        // Reached by "data file" and by both read-only kinds, which start from a good file and
        // lose their write permission below.
        SampleDataFile::create(path, kPassword, 50);
    }
    // Permissions are taken away only now, since the file could not be made in a folder that is
    // already read-only.
    if (kind == u"read-only file"_s)
        ::chmod(QFile::encodeName(path).constData(), 0400);
    if (kind == u"read-only folder"_s)
        ::chmod(QFile::encodeName(folder).constData(), 0500);
    return path;
}

} // namespace

// Calls DataFileCompactor directly in the test process, so each case can check the exact outcome.
// Every test has its own temporary folder and judges the result by the rows, the digests and the
// names of the files found there afterwards.
class TestSqueezoCompaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compactsInPlaceWithTheSamePassword();
    void keepsRowsThatAreOnlyInTheLog();
    void refusesBadInput_data();
    void refusesBadInput();
    void refusesWhileRentavoHoldsTheFile();
    void refusesWhileAConnectionWithoutLockIsOpen();
    void clearsWhatAnInterruptedRunLeft();
};

void TestSqueezoCompaction::compactsInPlaceWithTheSamePassword()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    QVERIFY(SampleDataFile::create(path, kPassword, 600));
    QVERIFY(SampleDataFile::execute(path, kPassword, u"DELETE FROM items WHERE id % 3 <> 0"_s));
    // Mode 0640 is unlike the 0644 or 0600 a new file commonly gets, so finding it again shows
    // that it was carried over to the compacted file.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const std::optional<QStringList> before = SampleDataFile::contents(path, kPassword);
    QVERIFY(before);
    // Ids 3 to 600 in steps of 3 make 200 rows; contents() adds the schema version and the journal
    // mode.
    QCOMPARE(before->size(), 200 + 2);
    const qint64 sizeBefore = QFileInfo(path).size();

    QCOMPARE(DataFileCompactor(path, kPassword).run(), CompactOutcome::Compacted);

    QCOMPARE(SampleDataFile::contents(path, kPassword), before); // rows, schema version, WAL mode
    QVERIFY(SampleDataFile::looksEncrypted(path));
    // Another password must still be refused, so the file has kept its encryption and not just an
    // unfamiliar header.
    QVERIFY(!SampleDataFile::contents(path, u"000000000"_s));
    QCOMPARE_LT(QFileInfo(path).size(), sizeBefore / 2);
    // The mask keeps the user, group and other bits and drops Qt's separate owner bits; what
    // remains must be 0x0640.
    QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    QCOMPARE(FolderSnapshot::take(dir.path()).keys(), QStringList{u"data.mdb"_s});
}

void TestSqueezoCompaction::keepsRowsThatAreOnlyInTheLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    const QString twin = dir.filePath(u"twin.mdb"_s);
    const QString withoutLog = dir.filePath(u"without-log.mdb"_s);
    // Reading the file under test beforehand would merge its log on closing and spoil the case, so
    // an identical twin supplies the expected rows.
    QVERIFY(SampleDataFile::createWithRowsInLog(path, kPassword, 20, 30));
    QVERIFY(SampleDataFile::createWithRowsInLog(twin, kPassword, 20, 30));
    // Copied without its log, to prove that the file alone holds just the first 20 rows.
    QVERIFY(QFile::copy(path, withoutLog));
    QCOMPARE(SampleDataFile::contents(withoutLog, kPassword)->size(), 20 + 2);

    QCOMPARE(DataFileCompactor(path, kPassword).run(), CompactOutcome::Compacted);

    // Checked before contents() opens the file, because closing that connection would itself
    // remove these files.
    QVERIFY(!QFileInfo::exists(path + u"-wal"_s));
    QVERIFY(!QFileInfo::exists(path + u"-shm"_s));
    const std::optional<QStringList> after = SampleDataFile::contents(path, kPassword);
    QVERIFY(after);
    // The 20 rows from the file and the 30 from the log, plus the two entries contents() adds.
    QCOMPARE(after->size(), 50 + 2);
    QCOMPARE(after, SampleDataFile::contents(twin, kPassword));
}

void TestSqueezoCompaction::refusesBadInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<CompactOutcome>("outcome");
    QTest::newRow("empty path") << u"empty path"_s << kPassword << CompactOutcome::NoSuchFile;
    QTest::newRow("missing file") << u"missing file"_s << kPassword << CompactOutcome::NoSuchFile;
    // A folder, like the FIFO below, counts as no file at all, although something of that name
    // exists.
    QTest::newRow("folder") << u"folder"_s << kPassword << CompactOutcome::NoSuchFile;
    QTest::newRow("not a database") << u"not a database"_s << kPassword << CompactOutcome::Unreadable;
    QTest::newRow("wrong password") << u"data file"_s << u"864209754"_s << CompactOutcome::Unreadable;
    QTest::newRow("no password") << u"data file"_s << QString() << CompactOutcome::Unreadable;
    // SQLite would take an empty file for a new database; here it must be refused and left empty.
    QTest::newRow("empty file") << u"empty file"_s << kPassword << CompactOutcome::Unreadable;
    QTest::newRow("fifo") << u"fifo"_s << kPassword << CompactOutcome::NoSuchFile;
    QTest::newRow("read-only file") << u"read-only file"_s << kPassword << CompactOutcome::ReadOnly;
    QTest::newRow("read-only folder") << u"read-only folder"_s << kPassword << CompactOutcome::ReadOnly;
}

void TestSqueezoCompaction::refusesBadInput()
{
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(CompactOutcome, outcome);
    QTemporaryDir dir;
    const QString path = prepareBadInput(kind, dir.path());
    // Declared after the folder and so run before its destructor, on an early return too: a folder
    // without write permission could not be emptied.
    const auto writableAgain = qScopeGuard([&dir] { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); });
    const auto before = FolderSnapshot::take(dir.path());

    QCOMPARE(DataFileCompactor(path, password).run(), outcome);

    // A refusal must change no byte and add no file, whatever its reason.
    QCOMPARE(FolderSnapshot::take(dir.path()), before);
    QCOMPARE(FolderSnapshot::compactLeftovers(dir.path()), QStringList());
}

void TestSqueezoCompaction::refusesWhileRentavoHoldsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    QVERIFY(SampleDataFile::create(path, kPassword, 50));
    QVERIFY(SampleDataFile::execute(path, kPassword, u"DELETE FROM items WHERE id > 10"_s));
    const auto before = FolderSnapshot::take(dir.path());
    const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    // A shared lock is enough to make the run refuse.
    QCOMPARE(::flock(held, LOCK_SH), 0); // as Rentavo does while its connection is open

    QCOMPARE(DataFileCompactor(path, kPassword).run(), CompactOutcome::InUse);
    QCOMPARE(FolderSnapshot::take(dir.path()), before);

    ::close(held);
    // Closing the descriptor released the lock, as a flock() lock goes with its open file. The
    // same call now succeeds, so the lock alone stood in the way.
    QCOMPARE(DataFileCompactor(path, kPassword).run(), CompactOutcome::Compacted);
    QCOMPARE(SampleDataFile::contents(path, kPassword)->size(), 10 + 2);
}

// A program that opens the file without taking the lock (the engine's own shell, say) keeps the log
// files alive; replacing the file under it would lose what it writes next.
void TestSqueezoCompaction::refusesWhileAConnectionWithoutLockIsOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    QVERIFY(SampleDataFile::create(path, kPassword, 50));
    // Only the data file's digest is compared, because the open connection may keep its log files
    // beside it.
    const auto before = FolderSnapshot::take(dir.path()).value(u"data.mdb"_s);
    CipherDatabase other;
    QCOMPARE(other.open(path, kPassword.toUtf8()), 0);

    // No lock is held here, so the open connection has to be noticed in another way.
    QCOMPARE(DataFileCompactor(path, kPassword).run(), CompactOutcome::InUse);

    QCOMPARE(FolderSnapshot::take(dir.path()).value(u"data.mdb"_s), before);
    QCOMPARE(FolderSnapshot::compactLeftovers(dir.path()), QStringList());
}

void TestSqueezoCompaction::clearsWhatAnInterruptedRunLeft()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    QVERIFY(SampleDataFile::create(path, kPassword, 50));
    // Names that belong to this data file: "~CP", its name, a dot and six letters or digits, with
    // or without a log suffix.
    const QStringList leftovers = {u"~CPdata.mdb.Ab12Cd"_s, u"~CPdata.mdb.Ab12Cd-journal"_s, u"~CPdata.mdb.zz99YY-wal"_s};
    // Near misses that must survive: the copy of another data file, a name that goes on after the
    // six characters, and one that fits a file called data.mdb.x.
    const QStringList others = {u"~CPother.mdb.Ab12Cd"_s, u"~CPdata.mdb.Ab12Cd.bak"_s, u"~CPdata.mdb.x.Ab12Cd"_s};
    for (const QString &name : leftovers + others) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("half a copy");
    }

    QCOMPARE(DataFileCompactor(path, kPassword).run(), CompactOutcome::Compacted);

    QStringList expected = others;
    // compactLeftovers() lists by name, the QDir default, so the expected names are put in that
    // order as well.
    expected.sort();
    QCOMPARE(FolderSnapshot::compactLeftovers(dir.path()), expected);
}

QTEST_GUILESS_MAIN(TestSqueezoCompaction)
#include "tst_squeezo_compaction.moc"
