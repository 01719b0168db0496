/*
 * Checks the SQLCipher driver through Qt's own QSqlDatabase, QSqlQuery and model classes, and the
 * key-ordering helper by a direct call. init() gives each run a fresh temporary folder, connect()
 * opens named connections on a file in it, and cleanup() closes them before the folder goes.
 * Results are compared with a second source where there is one: the engine's quote() or order by,
 * the raw bytes of the file, the kernel's lock table, or another connection. connect() hands back
 * a connection whether or not the open succeeded, so a test looks at isOpen() before it goes on.
 * Functions ending in _data supply the rows for the test of the same name.
 */
#include "platform/SqlCipherDriver.h"
#include "platform/SqlCipherOrder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// connect() uses this password unless told otherwise. The wrong-key test passes the same digits
// without the last one, a near miss instead of an unrelated string.
const QString Key = u"864209753"_s;
// Compared with the whole of lastError().text(), which joins the engine's and the driver's text,
// so an extra engine message would fail the comparison as well.
const QString CompactionMessage = u"数据文件正在被压缩，请稍后再试。"_s;

// A missing or unreadable file gives empty bytes, the same as an empty file. Tests that must tell
// these apart also look at the folder's entries or at the size.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries count too, so a journal or temporary file left behind shows up. QDir sorts by
// name by default, which lets two lists taken at different times be compared directly.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Binds the values by position and logs the statement with its error on failure. The query is
// local, so no statement is left open on the connection to hold a snapshot or a lock after the
// call.
bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    bool ok = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    // After a failed prepare the exec is skipped, which keeps the prepare's error in lastError()
    // for the warning below.
    ok = ok && query.exec();
    if (!ok)
        qWarning().noquote() << sql << query.lastError().text();
    return ok;
}

// Gives the first column of the first row. On an error or an empty result it warns and returns an
// invalid QVariant, which converts to 0 or to an empty string. As in run(), the query ends with
// the call, so reading one value leaves no read open.
QVariant single(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        qWarning().noquote() << sql << query.lastError().text();
        return {};
    }
    return query.value(0);
}

// A descriptor of the test's own on a file, as the compaction tool would hold one.
struct OwnDescriptor
{
    // An flock belongs to the open file description, so this separate open() competes with the
    // driver's lock even though both sit in one process. Reading rights are enough to take it.
    explicit OwnDescriptor(const QString &path) : fd(::open(QFile::encodeName(path).constData(), O_RDONLY)) {}
    // Closing gives up the flock. It also drops this process's POSIX locks on the file, so an
    // object of this type must not end while an open connection still depends on them.
    ~OwnDescriptor() { ::close(fd); }
    // LOCK_NB makes a taken lock return at once; without it a test that expects a refusal would
    // wait for ever.
    bool lockExclusive() const { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
    int fd;
};

// Locks of this process on the file, as the kernel lists them ("POSIX" for SQLite's, "FLOCK" for ours).
int locksHeld(const QString &path, const QString &kind)
{
    // The file is looked up with stat() and not opened: closing a descriptor on it would drop the
    // very POSIX locks that are to be counted.
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Linux only. Without this list the count is 0, just as for a file with no locks.
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    // The colon in front stops a partial match: ":131" fits "08:01:131" but not "08:01:2131".
    const QString inodeSuffix = u':' + QString::number(info.st_ino);
    int held = 0;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // A line reads like "1: POSIX ADVISORY READ 4711 08:01:131 0 EOF" with uneven gaps.
        // simplified() reduces these to single spaces, so the kind is field 1, the process id
        // field 4 and device with inode field 5.
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        // The size check also passes over the empty piece after the last newline. A waiting
        // request has "->" in field 1 and so is not counted as held.
        if (fields.size() >= 6 && fields.at(1) == kind && fields.at(4).toLongLong() == ::getpid()
            && fields.at(5).endsWith(inodeSuffix))
            ++held;
    }
    return held;
}

int fileMode(const QString &path)
{
    // The mask strips the file type and leaves the permission bits; -1 for a missing file can
    // equal no real mode.
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

// QTest runs the private slots in the order they are declared, with init() and cleanup() around
// every data row. The helpers stand in a plain private section, so they are not taken for tests.
class TestSqlCipherDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fileIsEncrypted();
    void wrongKeyLeavesFileUnchanged();
    void refusedOpens_data();
    void refusedOpens();
    void createOptionKeepsExistingFile();
    void createdFileIsOwnerOnly();
    void sqlcipherToolReadsFile();
    void connectionSettings();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void untypedColumnsFollowStoredValue();
    void precisionPolicy_data();
    void precisionPolicy();
    void recordBeforeAnyRow();
    void dateBoundMeansMidnight_data();
    void dateBoundMeansMidnight();
    void placeholders_data();
    void placeholders();
    void preparedQueryRunsAgain();
    void statementErrors_data();
    void statementErrors();
    void lastInsertIdAndRowsAffected();
    void transactions();
    void secondWriterGetsBusyError();
    void twoConnectionsShareFile();
    void readQueryReleasesSnapshot();
    void partReadQueryNeverBlocksAWrite_data();
    void partReadQueryNeverBlocksAWrite();
    void failedStatementFailsTheCommit_data();
    void failedStatementFailsTheCommit();
    void tableModelEditsChineseTable();
    void tableIntrospection_data();
    void tableIntrospection();
    void compositeKeyInKeyOrder();
    void formatValueLiterals_data();
    void formatValueLiterals();
    void scrollableSeeksBackwards();
    void keysOrderedAsTheEngineOrders_data();
    void keysOrderedAsTheEngineOrders();
    void forwardOnlyQuery();
    void queryOutlivesConnection();
    void lockHeldWhileOpen();
    void lockedFileRefusesOpen();
    void closingOneConnectionKeepsTheOthersLocks();

private:
    // Hides QObject::connect() inside this class. CREATE is the default, so a test that expects
    // the file to be there already, or to be refused, passes an empty option string.
    QSqlDatabase connect(const QString &name, const QString &options = u"CREATE"_s, const QString &key = Key,
                         const QString &file = {});
    // Usable from init() to cleanup(); outside that span m_dir is empty.
    QString path(const QString &name = u"data.db"_s) const { return m_dir->filePath(name); }
    void makeFile(const QString &table, const QStringList &rows);
    // The connection is passed by value because a QSqlDatabase is a shared handle: the copy works
    // on the same open connection.
    void makeCounting(QSqlDatabase db, int rows);

    // Held by pointer so that init() can replace the folder for each run and cleanup() can delete
    // it at a chosen moment, after the connections are closed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSqlCipherDriver::initTestCase()
{
    // Registered twice on purpose: a repeated call must leave the driver available.
    SqlCipher::registerDriver();
    SqlCipher::registerDriver();
    QVERIFY(QSqlDatabase::isDriverAvailable(QString::fromLatin1(SqlCipher::DriverName)));
}

void TestSqlCipherDriver::init()
{
    // A new folder per data row is what lets tests reuse the same connection names and the same
    // data.db without meeting an earlier row's tables.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSqlCipherDriver::cleanup()
{
    // Goes by Qt's list of connections, not by what the test remembers: a failed QVERIFY returns
    // from the middle of a test and leaves its connections registered.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // With false the connection is fetched without being opened. The default would try to open
        // again what a test had closed or had seen refused.
        QSqlDatabase::database(name, false).close();
        // Runs after the temporary handle above is gone and the test's own variables have ended;
        // Qt warns when a connection is removed while a handle to it is still alive.
        QSqlDatabase::removeDatabase(name);
    }
    // Deletes the folder and its files, so it comes after every connection has let go of them.
    m_dir.reset();
}

QSqlDatabase TestSqlCipherDriver::connect(const QString &name, const QString &options, const QString &key,
                                          const QString &file)
{
    // Adding a name that is still registered replaces that connection, so connections used side by
    // side in one test need different names.
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(SqlCipher::DriverName), name);
    db.setDatabaseName(file.isEmpty() ? path() : file);
    db.setPassword(key);
    db.setConnectOptions(options);
    // The result is left for the caller, since several tests want the open to fail and then read
    // lastError() from the returned connection.
    db.open();
    return db;
}

// A data file with one text column, closed again.
void TestSqlCipherDriver::makeFile(const QString &table, const QStringList &rows)
{
    // A failed check in a helper returns from the helper alone. The test is marked as failed, but
    // its following lines still run.
    QSqlDatabase db = connect(u"maker"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Quoted by the driver, so a table name may hold any characters. Tests that read the rows back
    // rely on the column name used here.
    const QString quotedTable = db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    QVERIFY(run(db, u"create table "_s + quotedTable + u" (内容 text)"_s));
    for (const QString &row : rows)
        QVERIFY(run(db, u"insert into "_s + quotedTable + u" values (?)"_s, {row}));
    // Callers go on to read the bytes or to lock the file, so nothing may hold it open. Closing
    // the last connection also lets SQLite bring its write-ahead log into the data file.
    db.close();
}

// Makes table t with the numbers from 0 up to rows - 1, so 5 gives 0, 1, 2, 3, 4 and a row's value
// equals its position when ordered by n. The table must not exist yet; the connection stays open.
void TestSqlCipherDriver::makeCounting(QSqlDatabase db, int rows)
{
    QVERIFY(run(db, u"create table t (n integer)"_s));
    // One transaction for all rows, so 300 rows cost one commit instead of 300.
    QVERIFY(db.transaction());
    for (int n = 0; n < rows; ++n)
        QVERIFY(run(db, u"insert into t values (?)"_s, {n}));
    QVERIFY(db.commit());
}

// Looks for the row's text and for the table name, since an unencrypted SQLite file would show the
// stored rows and the schema alike.
void TestSqlCipherDriver::fileIsEncrypted()
{
    makeFile(u"会员资料"_s, {u"绝密的会员电话 13800000000"_s});
    const QByteArray bytes = fileBytes(path());
    // Guards the checks that follow: with a missing or empty file there would be nothing to find
    // and they would pass without proving anything.
    QVERIFY(bytes.size() >= 1024);
    // This is how every unencrypted SQLite 3 file begins.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    // Goes through the whole folder, so a log or journal left beside the data file must not give
    // the text away either.
    for (const QString &entry : folderEntries(m_dir->path())) {
        const QByteArray content = fileBytes(m_dir->filePath(entry));
        QVERIFY2(!content.contains(u"绝密的会员电话"_s.toUtf8()), qPrintable(entry));
        QVERIFY2(!content.contains(u"会员资料"_s.toUtf8()), qPrintable(entry));
    }

    // Reads the row back through the driver, which shows that the text was missing above because
    // it is encrypted and not because it was never written.
    QSqlDatabase db = connect(u"reader"_s, QString());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QCOMPARE(single(db, u"select 内容 from 会员资料"_s).toString(), u"绝密的会员电话 13800000000"_s);
}

void TestSqlCipherDriver::wrongKeyLeavesFileUnchanged()
{
    makeFile(u"t"_s, {u"a"_s});
    // The bytes and the folder list are taken before the attempt, so that even a header rewritten
    // in place or a new companion file would be noticed.
    const QByteArray before = fileBytes(path());
    const QStringList entriesBefore = folderEntries(m_dir->path());

    QSqlDatabase wrong = connect(u"wrong"_s, QString(), u"86420975"_s);
    QVERIFY(!wrong.isOpen());
    QCOMPARE(wrong.lastError().type(), QSqlError::ConnectionError);
    QVERIFY(!wrong.lastError().driverText().isEmpty());
    QCOMPARE(fileBytes(path()), before);
    QCOMPARE(folderEntries(m_dir->path()), entriesBefore);
    // The descriptor is a temporary and is closed at the end of this statement, so the lock it
    // takes does not stand in the way of the next open.
    QVERIFY2(OwnDescriptor(path()).lockExclusive(), "a failed open must not keep the file locked");

    // The refused attempt must not have spoilt the file for the right password.
    QSqlDatabase right = connect(u"right"_s, QString());
    QVERIFY2(right.isOpen(), qPrintable(right.lastError().text()));
    QCOMPARE(single(right, u"select 内容 from t"_s).toString(), u"a"_s);
}

void TestSqlCipherDriver::refusedOpens_data()
{
    // Null and empty mean different things here: QByteArray() puts no file at the path, while
    // QByteArray("") puts a file of zero bytes there.
    QTest::addColumn<QByteArray>("existing"); // what stands at the path beforehand; "<folder>" for a folder
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("driverText");

    // One line is 25 bytes in UTF-8, eight characters of three bytes and a newline, so 300 of them
    // make 7500 bytes.
    const QByteArray garbage = QByteArray("这不是数据文件。\n").repeated(300);
    // One message for both causes: with a wrong password the decrypted content is as meaningless
    // as that of a foreign file, so the two cannot be told apart.
    const QString notData = u"无法读取数据文件：数据库密码不对，或文件不是数据文件"_s;
    QTest::newRow("missing file without CREATE") << QByteArray() << QString() << Key << u"数据文件不存在"_s;
    QTest::newRow("non-database file") << garbage << QString() << Key << notData;
    QTest::newRow("non-database file with CREATE") << garbage << u"CREATE"_s << Key << notData;
    // An existing empty file must not be taken as a new database without a password: the missing
    // password is what gets reported.
    QTest::newRow("empty file made by hand, empty key") << QByteArray("") << QString() << QString()
                                                        << u"没有数据库密码"_s;
    QTest::newRow("empty key with CREATE") << QByteArray() << u"CREATE"_s << QString() << u"没有数据库密码"_s;
    // A valid CREATE beside the unknown option does not help; the whole option string is refused
    // and no file appears.
    QTest::newRow("unknown option") << QByteArray() << u"CREATE;READONLY"_s << Key << u"连接选项无效"_s;
    // The file is missing here and CREATE is not given, yet the expected message is about the
    // option. So the options have to be checked before the file is looked for.
    QTest::newRow("bad busy timeout") << QByteArray() << u"BUSY_TIMEOUT=soon"_s << Key << u"连接选项无效"_s;
    QTest::newRow("a folder") << QByteArray("<folder>") << u"CREATE"_s << Key << u"无法打开数据文件"_s;
}

void TestSqlCipherDriver::refusedOpens()
{
    QFETCH(QByteArray, existing);
    QFETCH(QString, options);
    QFETCH(QString, key);
    QFETCH(QString, driverText);
    if (existing == "<folder>") {
        QVERIFY(QDir(m_dir->path()).mkdir(u"data.db"_s));
    } else if (!existing.isNull()) {
        // Written with plain file access, so the driver meets content that it had no part in.
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    // Taken after the row's own file or folder is in place, so a later difference can come only
    // from the refused open.
    const QStringList entriesBefore = folderEntries(m_dir->path());

    QSqlDatabase db = connect(u"refused"_s, options, key);
    QVERIFY(!db.isOpen());
    QCOMPARE(db.lastError().type(), QSqlError::ConnectionError);
    QCOMPARE(db.lastError().driverText(), driverText);
    // For the rows that ask for CREATE but are refused for another reason, this proves that no new
    // file was left behind.
    QCOMPARE(folderEntries(m_dir->path()), entriesBefore);
    // A folder has no bytes to compare. A missing file reads as empty, which matches the null
    // value, and the entry list above shows that it is still missing.
    if (existing != "<folder>")
        QCOMPARE(fileBytes(path()), existing.isNull() ? QByteArray() : existing);
}

void TestSqlCipherDriver::createOptionKeepsExistingFile()
{
    // CREATE means make the file if it is missing: opening an existing one with it must find the
    // row again and not start afresh.
    makeFile(u"t"_s, {u"kept"_s});
    QSqlDatabase db = connect(u"again"_s, u"CREATE"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QCOMPARE(single(db, u"select 内容 from t"_s).toString(), u"kept"_s);
}

void TestSqlCipherDriver::createdFileIsOwnerOnly()
{
    // With no mask, nothing but the driver can keep the group's and others' rights off the file;
    // under a usual mask a laxer mode could be narrowed by chance. The mask belongs to the whole
    // process, so it is put back before any check can leave the function.
    const mode_t oldMask = ::umask(0);
    QSqlDatabase db = connect(u"fresh"_s);
    ::umask(oldMask);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (a text)"_s));
    // Written after the mask is restored, so that the log has something to hold.
    QVERIFY(run(db, u"insert into t values (?)"_s, {u"x"_s}));

    QCOMPARE(fileMode(path()), 0600);
    // The write-ahead log and its index take the data file's mode.
    for (const QString &companion : {u"data.db-wal"_s, u"data.db-shm"_s}) {
        // Whether the companions exist at this moment is up to the engine, so a missing one is
        // passed over.
        if (QFile::exists(path(companion)))
            QCOMPARE(fileMode(path(companion)), 0600);
    }
}

void TestSqlCipherDriver::sqlcipherToolReadsFile()
{
    const QString tool = QStandardPaths::findExecutable(u"sqlcipher"_s);
    // The tool is optional on a build machine, so its absence skips the test and does not fail it.
    if (tool.isEmpty())
        QSKIP("the sqlcipher command-line tool is not installed");
    makeFile(u"会员"_s, {u"张三"_s});

    // Feeds the tool nothing but the password and one query, so the file must be readable with the
    // tool's own default settings. The key is placed between single quotes as it stands and
    // therefore must not contain one.
    const auto readWith = [&](const QString &key) {
        QProcess process;
        process.start(tool, {path()});
        process.write(u"PRAGMA key = '%1';\nselect 内容 from 会员;\n"_s.arg(key).toUtf8());
        // The end of input is what makes the tool quit. Without it the wait below would run to its
        // time limit.
        process.closeWriteChannel();
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    QCOMPARE(readWith(Key), u"张三"_s);
    // Asks only that the row does not come out, whatever else the tool may print for a wrong
    // password.
    QVERIFY(!readWith(u"wrong"_s).contains(u"张三"_s));
}

void TestSqlCipherDriver::connectionSettings()
{
    QSqlDatabase db = connect(u"plain"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QCOMPARE(single(db, u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
    // Foreign keys are expected to be off, so a reference declared in a table is not enforced on
    // these connections.
    QCOMPARE(single(db, u"PRAGMA foreign_keys"_s).toLongLong(), 0);
    // Five seconds, in milliseconds, when the options name no time; tests about locks set 0 so
    // that a conflict shows at once.
    QCOMPARE(single(db, u"PRAGMA busy_timeout"_s).toLongLong(), 5000);
    // `like` leaves the case of ASCII letters aside, and only theirs.
    QCOMPARE(single(db, u"select ? like ?"_s, {u"abc"_s, u"ABC"_s}).toLongLong(), 1);
    // The letters differ only in case but lie outside ASCII, so they do not match, while abc and
    // ABC do.
    QCOMPARE(single(db, u"select ? like ?"_s, {u"äbc"_s, u"Äbc"_s}).toLongLong(), 0);
    QCOMPARE(single(db, u"select ? like ?"_s, {u"abc"_s, u"ab%"_s}).toLongLong(), 1);

    // A second connection to the same file, with no CREATE because the first has already made it.
    // Its own setting replaces the default.
    QSqlDatabase timed = connect(u"timed"_s, u"BUSY_TIMEOUT=250"_s);
    QVERIFY2(timed.isOpen(), qPrintable(timed.lastError().text()));
    QCOMPARE(single(timed, u"PRAGMA busy_timeout"_s).toLongLong(), 250);
}

void TestSqlCipherDriver::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QVariant>("bound");
    QTest::addColumn<QVariant>("expected");
    // The engine's own spelling of what is in the file. It catches a wrong write that a matching
    // wrong read would hide.
    QTest::addColumn<QString>("stored"); // quote() of the stored value

    const QDateTime moment(QDate(2024, 1, 5), QTime(13, 45, 10));
    const QDateTime midnight(QDate(2024, 1, 5), QTime(0, 0));
    // The length is given because the first byte is zero and would otherwise end the data at once.
    const QByteArray blob("\0\x01\xff\0", 4);
    // A null that still carries a type, which is what a null read from a column with a declared
    // type is expected to be.
    const auto nullOf = [](QMetaType type) { return QVariant(type); };

    // This is -(2^53 + 1), which a double cannot hold: a detour through one would come back as
    // -9007199254740992.
    QTest::newRow("integer") << u"INTEGER"_s << QVariant(qlonglong(-9007199254740993)) << QVariant(qlonglong(-9007199254740993)) << u"-9007199254740993"_s;
    QTest::newRow("int from int") << u"INT"_s << QVariant(42) << QVariant(qlonglong(42)) << u"42"_s;
    // Above 2147483647, the largest signed 32-bit number, so a 32-bit path would not return it
    // unchanged.
    QTest::newRow("bigint from uint") << u"BIGINT"_s << QVariant(4000000000u) << QVariant(qlonglong(4000000000)) << u"4000000000"_s;
    QTest::newRow("boolean true") << u"BOOLEAN"_s << QVariant(true) << QVariant(true) << u"1"_s;
    QTest::newRow("boolean false") << u"BOOLEAN"_s << QVariant(false) << QVariant(false) << u"0"_s;
    QTest::newRow("real") << u"REAL"_s << QVariant(2.5) << QVariant(2.5) << u"2.5"_s;
    QTest::newRow("double") << u"DOUBLE"_s << QVariant(0.1) << QVariant(0.1) << u"0.1"_s;
    // The column turns whole numbers into reals, so 7 is stored as 7.0 and read as a double.
    QTest::newRow("float from int") << u"FLOAT"_s << QVariant(7) << QVariant(7.0) << u"7.0"_s;
    QTest::newRow("chinese text") << u"TEXT"_s << QVariant(u"中文 'quoted' \"x\""_s)
                                  << QVariant(u"中文 'quoted' \"x\""_s) << u"'中文 ''quoted'' \"x\"'"_s;
    // An empty string stays an empty string, while the null QString further down becomes NULL. The
    // two blob rows keep the same distinction.
    QTest::newRow("empty varchar") << u"VARCHAR(20)"_s << QVariant(u""_s) << QVariant(u""_s) << u"''"_s;
    QTest::newRow("blob with zero bytes") << u"BLOB"_s << QVariant(blob) << QVariant(blob) << u"X'0001FF00'"_s;
    QTest::newRow("empty blob") << u"BLOB"_s << QVariant(QByteArray("")) << QVariant(QByteArray("")) << u"X''"_s;
    QTest::newRow("datetime") << u"DATETIME"_s << QVariant(moment) << QVariant(moment) << u"'2024-01-05 13:45:10'"_s;
    // The stored text ends at whole seconds, so 13:45:10.789 comes back as 13:45:10.
    QTest::newRow("timestamp drops milliseconds") << u"TIMESTAMP"_s << QVariant(moment.addMSecs(789))
                                                  << QVariant(moment) << u"'2024-01-05 13:45:10'"_s;
    // A bare date is written with a midnight time, so it has the same form as stored moments and
    // compares with them as text; dateBoundMeansMidnight() depends on this.
    QTest::newRow("date bound as midnight") << u"DATE"_s << QVariant(QDate(2024, 1, 5)) << QVariant(midnight)
                                            << u"'2024-01-05 00:00:00'"_s;
    // Text without a time is not rewritten in the file, but it still reads as midnight of that
    // day.
    QTest::newRow("stored date without time") << u"DATETIME"_s << QVariant(u"2024-01-05"_s) << QVariant(midnight)
                                              << u"'2024-01-05'"_s;
    // The declared type has to be recognised whatever its case.
    QTest::newRow("lower-case datetime") << u"datetime"_s << QVariant(moment) << QVariant(moment)
                                         << u"'2024-01-05 13:45:10'"_s;
    QTest::newRow("time as text") << u"TEXT"_s << QVariant(QTime(8, 5, 3)) << QVariant(u"08:05:03"_s) << u"'08:05:03'"_s;
    QTest::newRow("null integer") << u"INTEGER"_s << QVariant() << nullOf(QMetaType::fromType<qlonglong>()) << u"NULL"_s;
    QTest::newRow("null boolean") << u"BOOLEAN"_s << QVariant() << nullOf(QMetaType::fromType<bool>()) << u"NULL"_s;
    QTest::newRow("null real") << u"REAL"_s << QVariant() << nullOf(QMetaType::fromType<double>()) << u"NULL"_s;
    QTest::newRow("null string") << u"TEXT"_s << QVariant(QString()) << nullOf(QMetaType::fromType<QString>()) << u"NULL"_s;
    QTest::newRow("null blob") << u"BLOB"_s << QVariant(QByteArray()) << nullOf(QMetaType::fromType<QByteArray>()) << u"NULL"_s;
    QTest::newRow("null datetime") << u"DATETIME"_s << QVariant(QDateTime()) << nullOf(QMetaType::fromType<QDateTime>()) << u"NULL"_s;
    QTest::newRow("null date") << u"DATE"_s << QVariant(QDate()) << nullOf(QMetaType::fromType<QDateTime>()) << u"NULL"_s;
}

void TestSqlCipherDriver::valuesRoundTrip()
{
    QFETCH(QString, declared);
    QFETCH(QVariant, bound);
    QFETCH(QVariant, expected);
    QFETCH(QString, stored);
    QSqlDatabase db = connect(u"types"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (v %1)"_s.arg(declared)));
    QVERIFY(run(db, u"insert into t values (?)"_s, {bound}));

    QSqlQuery query(db);
    // Reads the value twice from one row: converted by the driver, and as quote() text that shows
    // what is stored.
    QVERIFY(query.exec(u"select v, quote(v) from t"_s));
    QVERIFY(query.next());
    const QVariant read = query.value(0);
    // Checked apart from the value because QVariant compares numbers across types: an int 42
    // equals a 64-bit 42, and a wrong type would go unnoticed.
    QCOMPARE(read.metaType(), expected.metaType());
    QCOMPARE(read.isNull(), expected.isNull());
    QCOMPARE(query.isNull(0), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(read, expected);
    QCOMPARE(query.value(1).toString(), stored);
    // The record must promise the same type that value() delivers, since Qt's models build on it.
    QCOMPARE(query.record().field(0).metaType(), expected.metaType());
    QCOMPARE(query.record().field(0).tableName(), u"t"_s);
}

void TestSqlCipherDriver::untypedColumnsFollowStoredValue()
{
    QSqlDatabase db = connect(u"untyped"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (d DATETIME)"_s));
    QVERIFY(run(db, u"insert into t values (?)"_s, {QDateTime(QDate(2024, 1, 5), QTime(9, 0))}));

    QSqlQuery query(db);
    // Apart from d itself, which is not selected, these are expressions without a declared type,
    // so the type has to follow from the value the engine returns.
    QVERIFY(query.exec(u"select 7, 2.5, '文字', x'00ff', null, max(d) from t"_s));
    QVERIFY(query.next());
    QCOMPARE(query.value(0), QVariant(qlonglong(7)));
    QCOMPARE(query.value(1), QVariant(2.5));
    QCOMPARE(query.value(2), QVariant(u"文字"_s));
    QCOMPARE(query.value(3), QVariant(QByteArray("\0\xff", 2)));
    // A null with no declared type has nothing to take a type from and comes back invalid, unlike
    // the typed nulls in valuesRoundTrip().
    QVERIFY(!query.value(4).isValid());
    QVERIFY(query.isNull(4));
    // An aggregate has no declared type: the stored text comes back as it is.
    QCOMPARE(query.value(5), QVariant(u"2024-01-05 09:00:00"_s));
}

void TestSqlCipherDriver::precisionPolicy_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QVariant>("integer");
    QTest::addColumn<QVariant>("real");

    // Whole numbers stay 64-bit under every policy; the policy says what becomes of fractions.
    const QVariant whole(qlonglong(3));
    // 2.75 tells cutting from rounding: the two integer policies must give 2, where rounding would
    // give 3.
    QTest::newRow("high precision") << int(QSql::HighPrecision) << whole << QVariant(2.75);
    QTest::newRow("32-bit integers") << int(QSql::LowPrecisionInt32) << whole << QVariant(2);
    QTest::newRow("64-bit integers") << int(QSql::LowPrecisionInt64) << whole << QVariant(qlonglong(2));
    QTest::newRow("doubles") << int(QSql::LowPrecisionDouble) << whole << QVariant(2.75);
}

void TestSqlCipherDriver::precisionPolicy()
{
    QFETCH(int, policy);
    QFETCH(QVariant, integer);
    QFETCH(QVariant, real);
    QSqlDatabase db = connect(u"precision"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (i INTEGER, r REAL, s TEXT)"_s));
    // The text "12" looks like a number, but the policy must leave it a string.
    QVERIFY(run(db, u"insert into t values (?, ?, ?)"_s, {3, 2.75, u"12"_s}));

    QSqlQuery query(db);
    // Set before exec(), so that the policy is in force when the rows are read.
    query.setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(policy));
    QVERIFY(query.exec(u"select i, r, s from t"_s));
    QVERIFY(query.next());
    QCOMPARE(query.value(0), integer);
    QCOMPARE(query.value(1), real);
    QCOMPARE(query.value(2), QVariant(u"12"_s));
}

void TestSqlCipherDriver::recordBeforeAnyRow()
{
    QSqlDatabase db = connect(u"record"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table 会员 (编号 INTEGER, 姓名 VARCHAR(20), 生日 DATETIME, 照片 BLOB, 在册 BOOLEAN, 余额 REAL)"_s));
    const QStringList names = {u"编号"_s, u"姓名"_s, u"生日"_s, u"照片"_s, u"在册"_s, u"余额"_s};
    const QList<QMetaType> types = {QMetaType::fromType<qlonglong>(), QMetaType::fromType<QString>(),
                                    QMetaType::fromType<QDateTime>(), QMetaType::fromType<QByteArray>(),
                                    QMetaType::fromType<bool>(), QMetaType::fromType<double>()};
    // Used before and after the query runs. A failed check in here leaves the lambda and not the
    // test, though the failure is still recorded.
    const auto checkRecord = [&](const QSqlRecord &record) {
        QCOMPARE(record.count(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(record.fieldName(i), names.at(i));
            QCOMPARE(record.field(i).metaType(), types.at(i));
            QCOMPARE(record.field(i).tableName(), u"会员"_s);
        }
    };

    QSqlQuery query(db);
    // Names, types and table are expected as soon as the statement is prepared; the table is
    // empty, so no row could supply them.
    QVERIFY(query.prepare(u"select * from 会员 where 编号 = ?"_s));
    checkRecord(query.record());
    query.addBindValue(1);
    QVERIFY(query.exec());
    QVERIFY(query.isSelect());
    QVERIFY(!query.next());
    // Once more after the rows have run out: reaching the end must not clear the description of
    // the columns.
    checkRecord(query.record());
}

void TestSqlCipherDriver::dateBoundMeansMidnight_data()
{
    QTest::addColumn<QString>("comparison");
    QTest::addColumn<QStringList>("expected");

    // The rows lie one second before midnight, at midnight and one second after it, so each
    // comparison has its own result and a shifted limit would fail at least one.
    QTest::newRow("<=") << u"<="_s << QStringList{u"2024-01-04 23:59:59"_s, u"2024-01-05 00:00:00"_s};
    QTest::newRow("<") << u"<"_s << QStringList{u"2024-01-04 23:59:59"_s};
    QTest::newRow(">=") << u">="_s << QStringList{u"2024-01-05 00:00:00"_s, u"2024-01-05 00:00:01"_s};
    QTest::newRow(">") << u">"_s << QStringList{u"2024-01-05 00:00:01"_s};
}

void TestSqlCipherDriver::dateBoundMeansMidnight()
{
    QFETCH(QString, comparison);
    QFETCH(QStringList, expected);
    QSqlDatabase db = connect(u"dates"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (d DATETIME)"_s));
    // The times are inserted out of order, so the expected lists depend on the query's order by
    // and not on the order of insertion.
    for (const QTime time : {QTime(0, 0, 1), QTime(0, 0), QTime(23, 59, 59)}) {
        // 23:59:59 goes to 4 January and the other two times to 5 January.
        const QDate day = time == QTime(23, 59, 59) ? QDate(2024, 1, 4) : QDate(2024, 1, 5);
        QVERIFY(run(db, u"insert into t values (?)"_s, {QDateTime(day, time)}));
    }

    QSqlQuery query(db);
    QVERIFY(query.prepare(u"select d from t where d %1 ? order by d"_s.arg(comparison)));
    // Bound as "2024-01-05 00:00:00". If it were bound as "2024-01-05" alone, the text would sort
    // before the midnight row, and <= would lose a row that it must include.
    query.addBindValue(QDate(2024, 1, 5));
    QVERIFY(query.exec());
    QStringList found;
    while (query.next())
        found += query.value(0).toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    QCOMPARE(found, expected);
}

void TestSqlCipherDriver::placeholders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names"); // empty: bind by position
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QVariant>("expected");

    // 4 * 10 + 2 gives 42, while swapped values would give 2 * 10 + 4 = 24, so the result shows
    // the order of binding.
    QTest::newRow("positional") << u"select ? * 10 + ?"_s << QStringList() << QVariantList{4, 2} << QVariant(qlonglong(42));
    QTest::newRow("named") << u"select :tens * 10 + :ones"_s << QStringList{u":tens"_s, u":ones"_s}
                           << QVariantList{4, 2} << QVariant(qlonglong(42));
    // The names are bound the other way round and the result must still be 42: the name decides,
    // not the turn.
    QTest::newRow("named, bound in another order") << u"select :tens * 10 + :ones"_s
                                                   << QStringList{u":ones"_s, u":tens"_s} << QVariantList{2, 4}
                                                   << QVariant(qlonglong(42));
    // A single bound value has to fill both places: 4 * 10 + 4 = 44.
    QTest::newRow("one name used twice") << u"select :a * 10 + :a"_s << QStringList{u":a"_s} << QVariantList{4}
                                         << QVariant(qlonglong(44));
    // The :x stands in a quoted string, so it must be neither counted nor replaced as a
    // placeholder.
    QTest::newRow("colon inside a literal") << u"select ':x' || :a"_s << QStringList{u":a"_s}
                                            << QVariantList{u"文"_s} << QVariant(u":x文"_s);
}

void TestSqlCipherDriver::placeholders()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, values);
    QFETCH(QVariant, expected);
    QSqlDatabase db = connect(u"holders"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));

    QSqlQuery query(db);
    QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
    for (int i = 0; i < values.size(); ++i) {
        if (names.isEmpty())
            query.addBindValue(values.at(i));
        else
            query.bindValue(names.at(i), values.at(i));
    }
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0), expected);
}

void TestSqlCipherDriver::preparedQueryRunsAgain()
{
    QSqlDatabase db = connect(u"again"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (n INTEGER, name TEXT)"_s));

    QSqlQuery count(db);
    // count(*) counts rows and count(name) leaves nulls out, so the pair shows whether the null
    // name arrived as a null.
    QVERIFY(count.prepare(u"select count(*), count(name) from t"_s));
    QVERIFY(count.exec() && count.next());
    QCOMPARE(count.value(0).toLongLong(), 0);

    QSqlQuery insert(db);
    QVERIFY(insert.prepare(u"insert into t values (:n, :name)"_s));
    // The null stands between two names: had the second run kept the value of the first,
    // count(name) would be 3 and not 2.
    const QVariantList names = {u"甲"_s, QVariant(), u"丙"_s};
    for (int n = 0; n < names.size(); ++n) {
        insert.bindValue(u":n"_s, n);
        insert.bindValue(u":name"_s, names.at(n));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }

    // The same prepared count as before the inserts; running it again must start afresh and see
    // the three new rows.
    QVERIFY(count.exec() && count.next());
    QCOMPARE(count.value(0).toLongLong(), 3);
    QCOMPARE(count.value(1).toLongLong(), 2);
    QCOMPARE(single(db, u"select name from t where n = ?"_s, {2}).toString(), u"丙"_s);
}

void TestSqlCipherDriver::statementErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("databaseText"); // part of the engine's message

    // The first two rows cannot be compiled by the engine, the next two break a constraint while
    // running, and the driver text differs accordingly. In the remaining rows the driver text
    // alone names the cause.
    const QString insert = u"insert into t values (?, ?)"_s;
    QTest::newRow("syntax") << u"selct 1"_s << QVariantList() << u"语句有误"_s << u"syntax error"_s;
    QTest::newRow("missing table") << u"select * from 无此表"_s << QVariantList() << u"语句有误"_s << u"no such table"_s;
    QTest::newRow("duplicate key") << insert << QVariantList{1, u"b"_s} << u"执行语句失败"_s << u"UNIQUE constraint failed"_s;
    QTest::newRow("missing value") << insert << QVariantList{2, QVariant()} << u"执行语句失败"_s << u"NOT NULL constraint failed"_s;
    QTest::newRow("too few values") << insert << QVariantList{3} << u"参数个数不对"_s << QString();
    QTest::newRow("two statements") << u"select 1; select 2"_s << QVariantList() << u"不能一次执行多条语句"_s << QString();
    QTest::newRow("empty statement") << u"  "_s << QVariantList() << u"语句是空的"_s << QString();
}

void TestSqlCipherDriver::statementErrors()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, driverText);
    QFETCH(QString, databaseText);
    QSqlDatabase db = connect(u"errors"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"_s));
    // The row with id 1 is what the duplicate key runs into, and it is the one row that must
    // remain at the end.
    QVERIFY(run(db, u"insert into t values (1, 'a')"_s));

    QSqlQuery query(db);
    // Preparing and running are taken together, because the table does not fix at which of the two
    // steps a statement is refused.
    bool ok = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    QVERIFY(!ok);
    QCOMPARE(query.lastError().type(), QSqlError::StatementError);
    QCOMPARE(query.lastError().driverText(), driverText);
    QVERIFY2(query.lastError().databaseText().contains(databaseText), qPrintable(query.lastError().databaseText()));
    // A refused statement leaves no row behind and the connection still answers.
    QCOMPARE(single(db, u"select count(*) from t"_s).toLongLong(), 1);
}

void TestSqlCipherDriver::lastInsertIdAndRowsAffected()
{
    QSqlDatabase db = connect(u"ids"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (id INTEGER PRIMARY KEY, kind TEXT)"_s));

    QSqlQuery query(db);
    QVERIFY(query.prepare(u"insert into t (kind) values (?)"_s));
    for (const QString &kind : {u"书"_s, u"碟"_s, u"书"_s}) {
        // The positions start over after each exec(), so one value per round is enough for the
        // same prepared insert.
        query.addBindValue(kind);
        QVERIFY(query.exec());
    }
    // The third row of a new table whose key the engine numbers itself from 1.
    QCOMPARE(query.lastInsertId(), QVariant(qlonglong(3)));
    QCOMPARE(query.numRowsAffected(), 1);

    QVERIFY(query.prepare(u"update t set kind = ? where kind = ?"_s));
    query.addBindValue(u"图书"_s);
    query.addBindValue(u"书"_s);
    QVERIFY(query.exec());
    // Two of the three rows have the kind 书, and both are changed.
    QCOMPARE(query.numRowsAffected(), 2);
    QVERIFY(query.exec(u"select * from t"_s));
    // A select changes nothing and its length is not known in advance; -1 stands for both.
    QCOMPARE(query.numRowsAffected(), -1);
    QCOMPARE(query.size(), -1);
}

void TestSqlCipherDriver::transactions()
{
    QSqlDatabase db = connect(u"tx"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(db.driver()->hasFeature(QSqlDriver::Transactions));
    QVERIFY(run(db, u"create table t (n INTEGER)"_s));

    QVERIFY(db.transaction());
    QVERIFY(run(db, u"insert into t values (?)"_s, {1}));
    QVERIFY(db.commit());
    QVERIFY(db.transaction());
    QVERIFY(run(db, u"insert into t values (?)"_s, {2}));
    // The connection sees its own uncommitted row, so the count is 2 before the rollback and the
    // list is back to "1" after it.
    QCOMPARE(single(db, u"select count(*) from t"_s).toLongLong(), 2);
    QVERIFY(db.rollback());
    QCOMPARE(single(db, u"select group_concat(n) from t"_s).toString(), u"1"_s);

    // No transaction is open any more, so the commit has to report an error instead of passing
    // quietly.
    QVERIFY(!db.commit());
    QCOMPARE(db.lastError().type(), QSqlError::TransactionError);
}

// BEGIN IMMEDIATE takes the write lock at once: a second writer is told so after its busy timeout.
void TestSqlCipherDriver::secondWriterGetsBusyError()
{
    QSqlDatabase first = connect(u"first"_s);
    QVERIFY2(first.isOpen(), qPrintable(first.lastError().text()));
    QVERIFY(run(first, u"create table t (n INTEGER)"_s));
    // With no waiting time the refusal comes at once and the test does not sit out the default of
    // five seconds.
    QSqlDatabase second = connect(u"second"_s, u"BUSY_TIMEOUT=0"_s);
    QVERIFY2(second.isOpen(), qPrintable(second.lastError().text()));

    QVERIFY(first.transaction());
    QVERIFY(!second.transaction());
    QCOMPARE(second.lastError().type(), QSqlError::TransactionError);
    QVERIFY(second.lastError().databaseText().contains(u"locked"_s));
    // A plain insert outside any transaction needs the same write lock and must be refused too.
    QSqlQuery insert(second);
    QVERIFY(!insert.exec(u"insert into t values (1)"_s));
    QVERIFY(insert.lastError().databaseText().contains(u"locked"_s));

    QVERIFY(first.commit());
    // The lock goes with the first connection's commit, and the earlier refusal must not hinder
    // the second attempt.
    QVERIFY2(second.transaction(), qPrintable(second.lastError().text()));
    QVERIFY(second.commit());
}

void TestSqlCipherDriver::twoConnectionsShareFile()
{
    QSqlDatabase counterA = connect(u"counterA"_s);
    QVERIFY2(counterA.isOpen(), qPrintable(counterA.lastError().text()));
    QVERIFY(run(counterA, u"create table t (who TEXT)"_s));
    QSqlDatabase counterB = connect(u"counterB"_s, QString());
    QVERIFY2(counterB.isOpen(), qPrintable(counterB.lastError().text()));

    QVERIFY(counterA.transaction());
    QVERIFY(run(counterA, u"insert into t values (?)"_s, {u"甲"_s}));
    // The uncommitted row is not visible to the other connection, and the read is not blocked by
    // the open write either.
    QCOMPARE(single(counterB, u"select count(*) from t"_s).toLongLong(), 0);
    QVERIFY(counterA.commit());
    QCOMPARE(single(counterB, u"select who from t"_s).toString(), u"甲"_s);

    QVERIFY(run(counterB, u"insert into t values (?)"_s, {u"乙"_s}));
    // The inner select sorts first. By code point 乙 (U+4E59) comes before 甲 (U+7532), hence the
    // expected order.
    QCOMPARE(single(counterA, u"select group_concat(who, ',') from (select who from t order by who)"_s).toString(),
             u"乙,甲"_s);
}

// A query still reading keeps its connection on the file's state of its start: that connection
// misses later commits of others, and its next write transaction is refused as busy. A query read to
// its last row, or finished, must let go at once.
void TestSqlCipherDriver::readQueryReleasesSnapshot()
{
    QSqlDatabase desk = connect(u"desk"_s);
    QVERIFY2(desk.isOpen(), qPrintable(desk.lastError().text()));
    makeCounting(desk, 5);
    // No waiting time, so a lock still held by a query on desk would fail the insert below at
    // once.
    QSqlDatabase other = connect(u"other"_s, u"BUSY_TIMEOUT=0"_s);
    QVERIFY2(other.isOpen(), qPrintable(other.lastError().text()));

    QSqlQuery lookup(desk);
    // Stands on its single row and is never moved past it or finished: having delivered the last
    // row must be enough to let go.
    QVERIFY(lookup.exec(u"select count(*) from t"_s) && lookup.next());
    QSqlQuery list(desk);
    QVERIFY(list.exec(u"select n from t"_s) && list.next());
    // The other way to let go: four rows are still unread, and finish() gives them up.
    list.finish();
    QVERIFY(run(other, u"insert into t values (?)"_s, {5}));

    // Five rows from makeCounting() and one from the other connection. A count of 5 would mean
    // that desk was still on its old snapshot.
    QCOMPARE(single(desk, u"select count(*) from t"_s).toLongLong(), 6);
    QVERIFY2(desk.transaction(), qPrintable(desk.lastError().text()));
    QVERIFY(run(desk, u"insert into t values (?)"_s, {6}));
    QVERIFY(desk.commit());
}

void TestSqlCipherDriver::partReadQueryNeverBlocksAWrite_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("scrollable, transaction") << false << true;
    QTest::newRow("scrollable, plain write") << false << false;
    QTest::newRow("forward-only, transaction") << true << true;
    QTest::newRow("forward-only, plain write") << true << false;
}

// A list read part-way while another counter writes: this connection's next write still goes
// through, and the list goes on with the rows it started with.
void TestSqlCipherDriver::partReadQueryNeverBlocksAWrite()
{
    QFETCH(bool, forwardOnly);
    QFETCH(bool, inTransaction);
    // Neither connection waits, so any conflict between the open list and the writes fails at
    // once.
    QSqlDatabase desk = connect(u"desk"_s, u"CREATE;BUSY_TIMEOUT=0"_s);
    QVERIFY2(desk.isOpen(), qPrintable(desk.lastError().text()));
    makeCounting(desk, 5);
    QSqlDatabase other = connect(u"other"_s, u"BUSY_TIMEOUT=0"_s);
    QVERIFY2(other.isOpen(), qPrintable(other.lastError().text()));

    QSqlQuery list(desk);
    list.setForwardOnly(forwardOnly);
    QVERIFY(list.exec(u"select n from t order by n"_s));
    // Leaves the list on its second row, value 1, with three rows still to come.
    QVERIFY(list.next() && list.next());
    QVERIFY(run(other, u"insert into t values (?)"_s, {5}));

    if (inTransaction)
        QVERIFY2(desk.transaction(), qPrintable(desk.lastError().text()));
    QVERIFY(run(desk, u"insert into t values (?)"_s, {6}));
    if (inTransaction)
        QVERIFY2(desk.commit(), qPrintable(desk.lastError().text()));
    // Five rows at the start and one from each connection make 7, counted on the other connection
    // so that only committed rows can be seen.
    QCOMPARE(single(other, u"select count(*) from t"_s).toLongLong(), 7);

    // Begins with the row the list already stands on. The result has to be 1, 2, 3, 4, without the
    // 5 and 6 written in the meantime.
    QList<int> rest{list.value(0).toInt()};
    while (list.next())
        rest.append(list.value(0).toInt());
    QCOMPARE(rest, QList<int>({1, 2, 3, 4}));
    // A scrollable query must also still find the row it has passed; a forward-only query cannot
    // go back.
    if (!forwardOnly) {
        QVERIFY(list.seek(0));
        QCOMPARE(list.value(0).toInt(), 0);
    }
}

void TestSqlCipherDriver::failedStatementFailsTheCommit_data()
{
    QTest::addColumn<QString>("failing");
    // One statement fails when it runs and the other because it cannot be compiled; both have to
    // count as failures inside the transaction.
    QTest::newRow("constraint") << u"insert into t values (1)"_s;
    QTest::newRow("no such table") << u"insert into nowhere values (1)"_s;
}

// As on the server: once a statement inside a transaction has failed, the commit rolls back and fails.
void TestSqlCipherDriver::failedStatementFailsTheCommit()
{
    QFETCH(QString, failing);
    QSqlDatabase db = connect(u"tx"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table t (n INTEGER unique)"_s));
    QVERIFY(run(db, u"insert into t values (1)"_s));

    QVERIFY(db.transaction());
    QVERIFY(run(db, u"insert into t values (2)"_s));
    QSqlQuery bad(db);
    QVERIFY(!bad.exec(failing));
    // The insert of 2 succeeded, but the commit must refuse and undo it, so that just the 1 from
    // before the transaction is left.
    QVERIFY(!db.commit());
    QCOMPARE(db.lastError().type(), QSqlError::TransactionError);
    QCOMPARE(single(db, u"select group_concat(n) from t"_s).toString(), u"1"_s);

    // A failure outside a transaction, and the next transaction, are not affected.
    QVERIFY(!bad.exec(failing));
    // The failure before this line lay outside a transaction, so it must not be held against the
    // one that begins here. With 1 and 3 stored the count is 2.
    QVERIFY(db.transaction());
    QVERIFY(run(db, u"insert into t values (3)"_s));
    QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
    QCOMPARE(single(db, u"select count(*) from t"_s).toLongLong(), 2);
}

void TestSqlCipherDriver::tableModelEditsChineseTable()
{
    QSqlDatabase db = connect(u"model"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QVERIFY(run(db, u"create table 会员 (编号 INTEGER PRIMARY KEY, 姓名 VARCHAR(20) NOT NULL, 生日 DATETIME, 押金 REAL)"_s));

    QSqlTableModel model(nullptr, db);
    model.setTable(u"会员"_s);
    // Changes stay in the model until submitAll(), so the inserts go out together, and later the
    // update and the removal.
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    QVERIFY2(model.select(), qPrintable(model.lastError().text()));
    QCOMPARE(model.primaryKey().fieldName(0), u"编号"_s);

    for (const QString &name : {u"张三"_s, u"李四"_s}) {
        QSqlRecord record = model.record();
        // With the key field taken out of the record, the insert does not name it and the engine
        // assigns the number.
        record.remove(record.indexOf(u"编号"_s));
        record.setValue(u"姓名"_s, name);
        record.setValue(u"生日"_s, QDate(1990, 5, 1));
        record.setValue(u"押金"_s, 12.5);
        QVERIFY(model.insertRecord(-1, record));
    }
    QVERIFY2(model.submitAll(), qPrintable(model.lastError().text()));
    QCOMPARE(model.rowCount(), 2);

    const int nameColumn = model.fieldIndex(u"姓名"_s);
    // The model sets no sorting, so the test looks for the row of 张三 instead of relying on its
    // place.
    const int first = model.index(0, nameColumn).data() == u"张三"_s ? 0 : 1;
    QVERIFY(model.setData(model.index(first, nameColumn), u"张三丰"_s));
    // There are two rows, so 1 - first is the other one. The renaming and the removal go out in
    // the same submitAll().
    QVERIFY(model.removeRow(1 - first));
    QVERIFY2(model.submitAll(), qPrintable(model.lastError().text()));

    QSqlQuery query(db);
    QVERIFY(query.exec(u"select 编号, 姓名, 生日, 押金 from 会员"_s));
    QVERIFY(query.next());
    QVERIFY(query.value(0).toLongLong() > 0);
    QCOMPARE(query.value(1), QVariant(u"张三丰"_s));
    // The date put in through the model has become a moment at midnight, as with a directly bound
    // date.
    QCOMPARE(query.value(2), QVariant(QDateTime(QDate(1990, 5, 1), QTime(0, 0))));
    QCOMPARE(query.value(3), QVariant(12.5));
    QVERIFY(!query.next());
}

void TestSqlCipherDriver::tableIntrospection_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("chinese") << u"出租库"_s;
    // The driver has to double this quote when it escapes the name and undo that when it is given
    // the quoted form.
    QTest::newRow("double quote in the name") << u"名\"字"_s;
    QTest::newRow("space in the name") << u"会员 类型"_s;
}

void TestSqlCipherDriver::tableIntrospection()
{
    QFETCH(QString, table);
    QSqlDatabase db = connect(u"introspection"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    const QSqlDriver *driver = db.driver();
    const QString quoted = driver->escapeIdentifier(table, QSqlDriver::TableName);
    QVERIFY(run(db, u"create table %1 (编号 INTEGER PRIMARY KEY, 名称 TEXT NOT NULL, 数量 INT)"_s.arg(quoted)));
    // Present so that the two lists below can show tables and views being kept apart.
    QVERIFY(run(db, u"create view 视图 as select 1"_s));

    QCOMPARE(db.tables(), QStringList{table});
    QCOMPARE(db.tables(QSql::Views), QStringList{u"视图"_s});
    // Lookups have to accept the plain name as well as the quoted one, and give the plain name
    // back in tableName().
    for (const QString &name : {table, quoted}) {
        const QSqlRecord record = db.record(name);
        QCOMPARE(record.count(), 3);
        QCOMPARE(record.fieldName(1), u"名称"_s);
        QCOMPARE(record.field(0).metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(record.field(1).metaType(), QMetaType::fromType<QString>());
        QCOMPARE(record.field(1).requiredStatus(), QSqlField::Required);
        QCOMPARE(record.field(2).requiredStatus(), QSqlField::Optional);
        // A single INTEGER PRIMARY KEY is numbered by SQLite itself, which is what marks the field
        // as automatic.
        QVERIFY(record.field(0).isAutoValue());
        QCOMPARE(record.field(0).tableName(), table);
        const QSqlIndex key = db.primaryIndex(name);
        QCOMPARE(key.count(), 1);
        QCOMPARE(key.fieldName(0), u"编号"_s);
    }
    // An unknown table gives an empty record.
    QVERIFY(db.record(u"无此表"_s).isEmpty());
}

void TestSqlCipherDriver::compositeKeyInKeyOrder()
{
    QSqlDatabase db = connect(u"composite"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // The key names c before a, while the columns run a, b, c, so an index built in column order
    // would be caught.
    QVERIFY(run(db, u"create table t (a INTEGER, b TEXT, c INTEGER, primary key (c, a))"_s));
    const QSqlIndex key = db.primaryIndex(u"t"_s);
    QCOMPARE(key.count(), 2);
    QCOMPARE(key.fieldName(0), u"c"_s);
    QCOMPARE(key.fieldName(1), u"a"_s);
    // Column a is an INTEGER and part of the key, but SQLite does not number the columns of a
    // composite key.
    QVERIFY(!db.record(u"t"_s).field(u"a"_s).isAutoValue());
}

void TestSqlCipherDriver::formatValueLiterals_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("literal");

    QTest::newRow("null string") << QVariant(QString()) << u"NULL"_s;
    QTest::newRow("text with quote") << QVariant(u"it's 中文"_s) << u"'it''s 中文'"_s;
    // The driver writes the hex digits in lower case and quote() in upper case; both describe the
    // same bytes, which the test below compares by value.
    QTest::newRow("blob") << QVariant(QByteArray("\0\xff", 2)) << u"X'00ff'"_s;
    QTest::newRow("moment") << QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 45, 10))) << u"'2024-01-05 13:45:10'"_s;
    QTest::newRow("date") << QVariant(QDate(2024, 1, 5)) << u"'2024-01-05 00:00:00'"_s;
    QTest::newRow("bool") << QVariant(true) << u"1"_s;
    QTest::newRow("integer") << QVariant(qlonglong(-42)) << u"-42"_s;
    QTest::newRow("double") << QVariant(0.1) << u"0.1"_s;
}

// A literal reads back as the same stored value as the bound value would.
void TestSqlCipherDriver::formatValueLiterals()
{
    QFETCH(QVariant, value);
    QFETCH(QString, literal);
    QSqlDatabase db = connect(u"literals"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlField field(u"f"_s, value.metaType());
    field.setValue(value);
    QCOMPARE(db.driver()->formatValue(field), literal);
    // The engine spells out both values, once from the literal and once from the bound variant, so
    // formatValue() and binding cannot drift apart.
    QCOMPARE(single(db, u"select quote(%1)"_s.arg(literal)), single(db, u"select quote(?)"_s, {value}));
}

void TestSqlCipherDriver::scrollableSeeksBackwards()
{
    QSqlDatabase db = connect(u"scroll"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    makeCounting(db, 300);

    QSqlQuery query(db);
    QVERIFY(query.exec(u"select n from t order by n"_s));
    // Jumps over rows that have not been read yet, and the following seek goes back among those
    // already passed.
    QVERIFY(query.seek(250));
    QCOMPARE(query.value(0).toInt(), 250);
    QVERIFY(query.seek(3));
    QCOMPARE(query.value(0).toInt(), 3);
    QVERIFY(query.previous());
    QCOMPARE(query.value(0).toInt(), 2);
    QVERIFY(query.last());
    QCOMPARE(query.value(0).toInt(), 299);
    QVERIFY(query.first());
    QCOMPARE(query.value(0).toInt(), 0);
    // The rows are numbered 0 to 299, so 300 lies just past the end and the seek must fail.
    QVERIFY(!query.seek(300));

    QSqlQueryModel model;
    model.setQuery(u"select n from t order by n desc"_s, db);
    // Qt's model loads long results in portions, so all rows are there only once nothing more can
    // be fetched.
    while (model.canFetchMore())
        model.fetchMore();
    QCOMPARE(model.rowCount(), 300);
    QCOMPARE(model.index(299, 0).data().toInt(), 0);
    // In falling order the row at index i holds 299 - i, so index 5 holds 294.
    QCOMPARE(model.index(5, 0).data().toInt(), 294);
}

void TestSqlCipherDriver::forwardOnlyQuery()
{
    QSqlDatabase db = connect(u"forward"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    makeCounting(db, 50);

    QSqlQuery query(db);
    query.setForwardOnly(true);
    QVERIFY(query.exec(u"select n, n * 2 from t order by n"_s));
    int expected = 0;
    // next() runs before the limit is tested, so the loop ends with the query already on row 10;
    // seek(20) goes on forward from there.
    while (query.next() && expected < 10) {
        QCOMPARE(query.value(0).toInt(), expected);
        QCOMPARE(query.value(1).toInt(), expected * 2);
        ++expected;
    }
    QVERIFY(query.seek(20));
    QCOMPARE(query.value(0).toInt(), 20);
    // Finding the last row means reading to the end, yet its values, 49 and 98, must still be
    // readable afterwards.
    QVERIFY(query.last());
    QCOMPARE(query.value(0).toInt(), 49);
    QCOMPARE(query.value(1).toInt(), 98);
    QCOMPARE(query.at(), 49);
    QVERIFY(!query.next());
}

// A query kept after its connection closed must neither crash nor reach the closed file.
void TestSqlCipherDriver::queryOutlivesConnection()
{
    QSqlDatabase db = connect(u"outlive"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    makeCounting(db, 3);
    {
        // The inner block ends both queries before the final count, which then runs on the
        // reopened connection alone.
        QSqlQuery scrollable(db);
        QSqlQuery forward(db);
        forward.setForwardOnly(true);
        QVERIFY(scrollable.exec(u"select n from t"_s) && scrollable.next());
        QVERIFY(forward.exec(u"select n from t"_s) && forward.next());
        // Closed while both queries stand on the first of three rows, with reading still under
        // way.
        db.close();
        QVERIFY(!scrollable.next());
        QVERIFY(!forward.next());
        QVERIFY(!forward.exec());
        // The file's lock must be gone even though two queries still exist. The descriptor is
        // closed again at the end of the statement, before the file is reopened.
        QVERIFY(OwnDescriptor(path()).lockExclusive());
        QVERIFY(db.open());
        // The query was prepared before the close. The reopened connection has the same name, but
        // the old statement must not run on it.
        QVERIFY(!scrollable.exec());
    }
    QCOMPARE(single(db, u"select count(*) from t"_s).toLongLong(), 3);
}

void TestSqlCipherDriver::lockHeldWhileOpen()
{
    QSqlDatabase db = connect(u"locked"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Declared before the close and destroyed at the end of the function, so its own closing
    // touches no locks that the connection still needs.
    const OwnDescriptor compactor(path());
    QVERIFY(!compactor.lockExclusive());
    db.close();
    QVERIFY(compactor.lockExclusive());
}

void TestSqlCipherDriver::lockedFileRefusesOpen()
{
    makeFile(u"t"_s, {u"a"_s});
    const QByteArray before = fileBytes(path());
    {
        const OwnDescriptor compactor(path());
        // Held until the block ends; the open in between has to be refused, and the one after it
        // has to work.
        QVERIFY(compactor.lockExclusive());
        QSqlDatabase db = connect(u"refused"_s, QString());
        QVERIFY(!db.isOpen());
        QCOMPARE(db.lastError().text(), CompactionMessage);
        // Reading the bytes opens and closes another descriptor, which leaves the flock of
        // compactor alone because that belongs to its own open.
        QCOMPARE(fileBytes(path()), before);
    }
    QSqlDatabase db = connect(u"later"_s, QString());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
}

// Closing any descriptor of a file drops every POSIX lock this process holds on it, SQLite's
// included; one connection's close must leave another connection's locks alone.
void TestSqlCipherDriver::closingOneConnectionKeepsTheOthersLocks()
{
    QSqlDatabase first = connect(u"first"_s);
    QVERIFY2(first.isOpen(), qPrintable(first.lastError().text()));
    QVERIFY(run(first, u"create table t (n INTEGER)"_s));
    QSqlDatabase second = connect(u"second"_s, QString());
    QVERIFY2(second.isOpen(), qPrintable(second.lastError().text()));
    // Makes the second connection really read the file, so it has its share in SQLite's locks
    // before the first one is closed.
    QCOMPARE(single(second, u"select count(*) from t"_s).toLongLong(), 0);
    QVERIFY(locksHeld(path(), u"POSIX"_s) > 0);

    first.close();
    QVERIFY(locksHeld(path(), u"POSIX"_s) > 0);
    // One lock remains for the connection that is still open, and after the last close there must
    // be none.
    QCOMPARE(locksHeld(path(), u"FLOCK"_s), 1);
    QVERIFY(run(second, u"insert into t values (?)"_s, {1}));

    second.close();
    QCOMPARE(locksHeld(path(), u"FLOCK"_s), 0);
}

void TestSqlCipherDriver::keysOrderedAsTheEngineOrders_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("select");   // the statement the keys are ordered from
    QTest::addColumn<QVariantList>("bound");
    // The %1 takes asc or desc. In "v %1, k" the direction applies to the value alone, so rows
    // with equal values stay in rising key order both ways.
    QTest::addColumn<QString>("orderBy");  // what the engine orders the same rows by, with no direction
    QTest::addColumn<Qt::SortOrder>("order");
    // Two directions, each with four kinds of keys ordered by value and by key and one bound
    // select: 2 * (4 * 2 + 1) = 18 rows.
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const char *direction = order == Qt::AscendingOrder ? "up" : "down";
        for (const char *keys : {"rising", "falling", "text", "mixed"}) {
            QTest::addRow("%s keys, by value, %s", keys, direction)
                << QString::fromLatin1(keys) << u"select k, v from t"_s << QVariantList() << u"v %1, k"_s << order;
            QTest::addRow("%s keys, by key, %s", keys, direction)
                << QString::fromLatin1(keys) << u"select k from t"_s << QVariantList() << u"k %1"_s << order;
        }
        // Checks that bound values reach a select with a condition: keys up to 5 and rows without
        // a value have to be left out.
        QTest::addRow("bound value, %s", direction) << u"rising"_s << u"select k, v from t where v is not null and k > ?"_s
                                                    << QVariantList{5} << u"v %1, k"_s << order;
    }
}

// Every class of stored value, ties among them, integers too large for a double, text that differs only
// past the sixteenth byte or only by its length, characters beyond the basic plane, and rows that come
// in no order: the keys must come out exactly as the engine's `order by` gives them.
void TestSqlCipherDriver::keysOrderedAsTheEngineOrders()
{
    QFETCH(QString, keys);
    QFETCH(QString, select);
    QFETCH(QVariantList, bound);
    QFETCH(QString, orderBy);
    QFETCH(Qt::SortOrder, order);
    QSqlDatabase db = connect(u"order"_s);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // 2^53 + 1 is the first whole number a double cannot hold: double(big) is 2^53, so comparing
    // the two as doubles would wrongly make them equal.
    const qlonglong big = (qlonglong(1) << 53) + 1;
    const QString sixteen = u"0123456789abcdef"_s;
    // Contains equal values on purpose, such as 3, 3.0 and 3 again, or -0.0, 0.0 and 0, to bring
    // the key into play. U+FFFD and U+1F600 sort differently by encoding: in UTF-16 the emoji's
    // first unit D83D comes before FFFD, while in UTF-8 its first byte F0 comes after EF.
    QVariantList values = {QVariant(), QVariant(), qlonglong(3), 3.0, 2.5, -0.0, 0.0, qlonglong(0), qlonglong(-7),
                           -1e300, 1e300, big, double(big), qlonglong(big + 1), std::numeric_limits<qlonglong>::min(),
                           std::numeric_limits<qlonglong>::max(), u""_s, u"a"_s, u"A"_s, u"ab"_s, sixteen,
                           sixteen + u"0"_s, sixteen + u"1"_s, sixteen + u"1"_s, sixteen + u"0123456789x"_s,
                           sixteen + u"0123456789y"_s, u"红楼梦"_s, u"红楼"_s, u"\U0001F600"_s, u"\uFFFD"_s,
                           u"a\u0000b"_s, u"3"_s, QByteArray(), QByteArray("\0", 1), QByteArray("\xff"),
                           QByteArray(20, 'x'), QByteArray(20, 'x') + "y", qlonglong(3), u"a"_s};
    // A fixed seed, so a failing order comes up again on the next run.
    std::mt19937 shuffle(20261216);
    std::shuffle(values.begin(), values.end(), shuffle);
    // The columns have no type, so the engine converts nothing on storing: the text "3" and the
    // number 3 stay different classes.
    QVERIFY(run(db, u"create table t (k, v)"_s));
    for (int i = 0; i < values.size(); ++i) {
        // For the 39 values, rising keys run from 1 to 39 and all other kinds start from falling
        // ones, 39 down to 1. Keys must not repeat, as they decide between equal values.
        QVariant key = keys == u"rising"_s ? QVariant(qlonglong(i + 1)) : QVariant(qlonglong(values.size() - i));
        // Text keys come from i * 37 % 101, which gives 0, 37, 74, 10 and so on, all different
        // because 101 is prime and i stays below it. Mixed keys replace every third number: i = 0
        // becomes 0.5, i = 3 becomes "k3", i = 6 becomes 6.5, and the rest stay falling integers.
        if (keys == u"text"_s)
            key = u"键%1"_s.arg(i * 37 % 101);
        else if (keys == u"mixed"_s && i % 3 == 0)
            key = i % 2 ? QVariant(u"k%1"_s.arg(i)) : QVariant(i + 0.5);
        QVERIFY(run(db, u"insert into t values (?, ?)"_s, {key, values[i]}));
    }
    const QString direction = order == Qt::AscendingOrder ? u"asc"_s : u"desc"_s;
    QSqlQuery engine(db);
    // The select is wrapped unchanged, so the engine sorts exactly the rows that orderedKeys() is
    // given, and its answer is the standard.
    QVERIFY(engine.prepare(u"select k from ("_s + select + u") as g order by "_s + orderBy.arg(direction)));
    for (const QVariant &value : bound)
        engine.addBindValue(value);
    QVERIFY(engine.exec());
    QVariantList expected;
    while (engine.next())
        expected.append(engine.value(0));

    QVariantList ordered;
    // The keys arrive one at a time through the callback, already in order, and an empty string as
    // the result means success.
    const QString error = SqlCipher::orderedKeys(db, select, bound, order, 0, [&](const QVariant &key) { ordered.append(key); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Compares the number of keys as well as their order, so a key lost or delivered twice is
    // noticed too.
    QCOMPARE(ordered, expected);
}

// Starts the tests without a GUI application, so they need no display.
QTEST_GUILESS_MAIN(TestSqlCipherDriver)
#include "tst_sqlcipherdriver.moc"
