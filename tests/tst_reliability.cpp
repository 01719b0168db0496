// Bad settings files, bad data files, dead servers, secrets that must stay protected, and the command
// line's server password.
#include "app/CommandLine.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/IniFile.h"
#include "platform/SecretBox.h"
#include "support/TestSupport.h"
#include "system/SetDataUt.h"
#include "system/SysInfoSetUt.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTextStream>
#include <QtTest>

#include <latch>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A file that is missing or cannot be opened gives an empty array, the same as an empty file. A
// comparison of two reads therefore proves something only where the file is known to hold content,
// as after writeBytes or setUpFolder.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly empties an existing file first, and the destructor closes it, so the next reader finds
// the bytes once this returns. On a failed open QVERIFY marks the test as failed but returns from
// this helper alone; the calling test runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An installation folder as --setup leaves it: de.ini and a fresh data file.
bool setUpFolder(const QTemporaryDir &dir)
{
    QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.path() + u"/defaults.ini"_s);
    QString report;
    return Installation::setUp(dir.path(), &report);
}

// Points the per-user key file somewhere else for one test.
class KeyFolder
{
public:
    // The old value is taken in the initialiser list, before the body overwrites the variable. The
    // environment belongs to the whole process, so threads started while the object lives see the
    // same folder, which firstKeyFileWins relies on.
    explicit KeyFolder(const QString &folder)
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", folder.toUtf8());
    }
    ~KeyFolder() { qputenv("XDG_CONFIG_HOME", m_previous); }

private:
    QByteArray m_previous;
};

// One hit in one text is enough. An empty list gives false, so the callers check separately that a
// message was shown.
bool hasEnglishDriverText(const QStringList &texts)
{
    for (const QString &t : texts) {
        if (t.contains(u"Driver"_s) || t.contains(u"driver"_s))
            return true;
    }
    return false;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the table that its
// namesake reads with QFETCH, one run per row. QVERIFY and QCOMPARE return from the slot on
// failure, so what a test must undo is best left to a destructor or a scope guard, as KeyFolder
// and closeListener do.
class TestReliability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    // A file that is not GBK, with mixed line endings and no final one: every line a write does not
    // change goes back byte for byte.
    void iniKeepsUntouchedLinesByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/de.ini"_s;
        // 0xff cannot start a GBK character, so decoding and encoding the whole file again would
        // damage the softname line. The endings differ on purpose: CR LF on most lines, a bare LF
        // after abc=a, nothing after X=1.
        const QByteArray before = "[part1]\r\nsoftname=\xff\xfe\x80 utf-8 \xe4\xb9\xa6\r\n; note \x81\x30\r\n"
                                  "abc=a\n[install]\r\nX=1";
        writeBytes(path, before);
        IniFile ini(path);
        // Section and key are found whatever their letter case: PART1/ABC hits abc=a in [part1].
        // The line takes the spelling of the call, giving ABC=s, but keeps its own bare LF.
        QVERIFY(ini.setValue(u"PART1"_s, u"ABC"_s, u"s"_s));
        QVERIFY(ini.setValue(u"install"_s, u"Y"_s, u"2"_s));
        QVERIFY(ini.setValue(u"part3"_s, u"Tel"_s, u"电话"_s));
        QByteArray expected = before;
        expected.replace("abc=a\n", "ABC=s\n");
        // X=1 had no line ending, so one is added before Y=2 goes below it in the same section. A
        // section that does not exist yet goes to the end of the file, after a blank line.
        expected += "\r\nY=2\r\n\r\n[part3]\r\nTel=" + QByteArray(QStringEncoder("GBK")(u"电话"_s)) + "\r\n";
        QCOMPARE(fileBytes(path), expected);
        QCOMPARE(IniFile(path).value(u"part1"_s, u"abc"_s), u"s"_s);
        QCOMPARE(IniFile(path).value(u"install"_s, u"x"_s), u"1"_s);
    }

    // A pasted line break would add a key of its own ("abc=s" switches the shop to the server).
    void lineBreaksNeverAddKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/de.ini"_s;
        IniFile ini(path);
        QVERIFY(ini.setValue(u"part1"_s, u"abc"_s, u"a"_s));
        const QByteArray before = fileBytes(path);
        // LF alone and CR alone are each tried, since either one could end the line and turn the
        // rest of the address into a line of its own.
        for (const QString &value : {u"北京路1号\nabc=s"_s, u"北京路1号\rabc=s"_s}) {
            QVERIFY(!ini.setValue(u"part1"_s, u"Addr"_s, value));
            QVERIFY(!ini.lastError().isEmpty());
        }
        QVERIFY(!ini.setValue(u"part1"_s, u"a\nb"_s, u"1"_s));
        // An equals sign inside a key does the same harm without a line break: the line
        // "abc=s;x=1" would be read back as the key abc.
        QVERIFY(!ini.setValue(u"part1"_s, u"abc=s;x"_s, u"1"_s));
        QCOMPARE(fileBytes(path), before);

        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        MessageLog messages;
        {
            TSysInfoSetFM w;
            // The address box is found by its position, the third QLineEdit of the window; a new
            // box placed before it would shift the index. The CR LF pair arrives in the file as a
            // single space, so abc keeps its "a".
            w.findChildren<QLineEdit *>()[2]->setText(u"北京路1号\r\nabc=s"_s);
            w.save();
        }
        QCOMPARE(messages.last(), u"修改成功,重启软件后生效!"_s);
        IniFile saved(shop.iniPath());
        QCOMPARE(saved.value(u"part1"_s, u"Addr"_s), u"北京路1号 abc=s"_s);
        QCOMPARE(saved.value(u"part1"_s, u"abc"_s), u"a"_s);
    }

    void charactersOutsideGbkAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/de.ini"_s;
        // The emoji and the character 𠀀 lie beyond the 16-bit range and take two QChars each, so a
        // writer that works QChar by QChar would split them. 书店 stands in the same value to show
        // that its GBK bytes are used even beside characters GBK lacks.
        const QString text = u"한국어 € 😀 𠀀 书店"_s;
        QVERIFY(IniFile(path).setValue(u"part1"_s, u"softname"_s, text));
        QCOMPARE(IniFile(path).value(u"part1"_s, u"softname"_s), text);
        // Text GBK holds is written as GBK, so older copies of the program read it alike.
        QVERIFY(fileBytes(path).contains(QByteArray(QStringEncoder("GBK")(u"书店"_s))));
    }

    // A huge file, or one that is not a regular file, is refused without reading it, never overwritten,
    // and the start-up says why.
    void hostileSettingsFilesAreRefused_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        QTest::newRow("50 MB") << false << u"远大于任何设置文件"_s;
        QTest::newRow("fifo") << true << u"不是普通文件"_s;
    }
    void hostileSettingsFilesAreRefused()
    {
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.path() + u"/de.ini"_s;
        if (fifo) {
            // Opening a fifo for reading blocks until a writer comes, and none does here: code
            // that opened it before checking its type would hang the test. The test does not read
            // it either, and leaves its own copy of the bytes empty.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QByteArray line("[part1]\r\n");
            // 10 * 1024 * 1024 lines of 5 bytes make 52,428,800 bytes, plus 9 for the section
            // line.
            line += QByteArray("k=v\r\n").repeated(10 * 1024 * 1024);
            writeBytes(path, line);
        }
        const QByteArray before = fifo ? QByteArray() : fileBytes(path);
        IniFile ini(path);
        QVERIFY(ini.readError().contains(reason));
        // The huge file does hold k=v, so getting the caller's default back shows that its content
        // was not used.
        QCOMPARE(ini.value(u"part1"_s, u"k"_s, u"none"_s), u"none"_s);
        QVERIFY(!ini.setValue(u"part1"_s, u"abc"_s, u"a"_s));
        if (!fifo)
            QCOMPARE(fileBytes(path), before);

        MessageLog messages;
        ModalLog windows;
        TLgFm lg(path);
        lg.startUp();
        QVERIFY(!Session::isConnected());
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.texts().first().startsWith(u"数据库连接失败,选择数据库."_s));
        QVERIFY(messages.texts().first().contains(reason));
    }

    // A key file that cannot be made: nothing stored is replaced, and the window says why.
    void failedProtectionLeavesPasswordsAlone()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        const QByteArray before = fileBytes(shop.iniPath());
        QTemporaryDir blocked;
        // A plain file takes the name the key folder needs, so the folder cannot be made. This
        // works whatever rights the user running the tests has.
        writeBytes(blocked.path() + u"/Rentavo"_s, "a file where the key folder should be");
        KeyFolder keys(blocked.path());
        QString why;
        QVERIFY(SecretBox::protect(u"x"_s, &why).isEmpty());
        QVERIFY(why.contains(u"Rentavo"_s));

        MessageLog messages;
        TSetDataFm w;
        w.findChildren<QLineEdit *>()[3]->setText(u"secret"_s);
        w.save();
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QVERIFY(messages.last().contains(why));
        QCOMPARE(fileBytes(shop.iniPath()), before);
    }

    // Programs that need the key file at the same moment all end up with one key: whatever each
    // protected can be read afterwards.
    void firstKeyFileWins()
    {
        constexpr int Threads = 8;
        for (int round = 0; round < 20; ++round) {
            // A new folder for each round means that no key exists when the threads start. The
            // latch holds them until the last one has arrived, so that their first calls overlap
            // as closely as possible.
            QTemporaryDir fresh;
            KeyFolder keys(fresh.path());
            std::latch start(Threads);
            // The vector has its full size before a thread starts, and each thread writes its own
            // element, so no lock is needed. The results are read after the joins.
            std::vector<QString> sealed(Threads);
            std::vector<std::thread> threads;
            for (int i = 0; i < Threads; ++i) {
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    sealed[i] = SecretBox::protect(u"pw"_s);
                });
            }
            for (std::thread &t : threads)
                t.join();
            for (const QString &s : sealed)
                QCOMPARE(SecretBox::reveal(s).value_or(u"unreadable"_s), u"pw"_s);
            // The key file must be the one file left: a thread that lost the race may not leave a
            // half-made file behind.
            QDir leftovers(fresh.path() + u"/Rentavo"_s);
            QCOMPARE(leftovers.entryList(QDir::Files), QStringList{u"secret.key"_s});
        }
    }

    // Set-up writes the installation's passwords protected; one typed in clear is protected at the
    // settings window's save.
    void installationPasswordsAreProtected()
    {
        QTemporaryDir dir;
        QVERIFY(setUpFolder(dir));
        const QString path = dir.path() + u"/de.ini"_s;
        QVERIFY(!fileBytes(path).contains("8888"));
        IniFile ini(path);
        for (const QString &key : {u"DatabasePassword"_s, u"DefaultAdminPassword"_s, u"InitialMemberPassword"_s})
            QVERIFY2(SecretBox::isProtected(ini.value(u"install"_s, key)), qPrintable(key));

        // Clear text is accepted when read: the start-up below gets 1234 as it stands. The save
        // then protects both values although nothing was typed in the window.
        QVERIFY(ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, u"1234"_s));
        QVERIFY(ini.setValue(u"install"_s, u"InitialMemberPassword"_s, u"5678"_s));
        TLgFm lg(path);
        lg.startUp();
        QVERIFY(Session::isConnected());
        QCOMPARE(Session::installation().defaultAdminPassword, u"1234"_s);
        MessageLog messages;
        TSetDataFm w;
        w.save();
        QCOMPARE(messages.last(), u"软件重启后生效!"_s);
        QVERIFY(!fileBytes(path).contains("1234"));
        QVERIFY(!fileBytes(path).contains("5678"));
        // Read again from the file, the protected values must give the same clear text; otherwise
        // the save would have locked the shop out of its own passwords.
        const Installation::Settings settings = Installation::read(IniFile(path));
        QCOMPARE(settings.defaultAdminPassword, u"1234"_s);
        QCOMPARE(settings.initialMemberPassword, u"5678"_s);
    }

    // A server that accepts the connection and never answers: the start-up gives up after its time-out
    // and takes the failure path.
    void deadServerEndsInTheFailurePath()
    {
        // Listens and never accepts: the system completes the handshake, nobody ever answers.
        const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(silent >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is still 0, so the system picks a free one; getsockname then
        // fills in the number that goes into the connection string.
        QCOMPARE(::bind(silent, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(silent, 4), 0);
        QCOMPARE(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const auto closeListener = qScopeGuard([silent] { ::close(silent); });
        QTemporaryDir dir;
        writeBytes(dir.path() + u"/de.ini"_s,
                   "[part1]\r\nabc=s\r\ncsSql=Provider=PostgreSQL;Data Source=127.0.0.1:"
                       + QByteArray::number(ntohs(address.sin_port)) + ";Initial Catalog=x;User ID=u\r\n");
        MessageLog messages;
        ModalLog windows;
        TLgFm lg(dir.path() + u"/de.ini"_s);
        lg.startUp();
        QVERIFY(!Session::isConnected());
        QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
        QCOMPARE(messages.texts(),
                 QStringList{u"数据库连接失败,选择数据库.\n原因: 服务器在规定时间内没有应答（服务器没有开启，或被防火墙挡住）。"_s});
    }

    // Data files an open would change, block on, or leave unusable -wal/-shm files beside: refused
    // before anything opens them, with the reason; once mended, the file opens.
    void unusableDataFilesAreRefusedUntouched_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << u"read-only file"_s << u"是只读的"_s;
        QTest::newRow("read-only folder") << u"read-only folder"_s << u"文件夹"_s;
        QTest::newRow("zero-length file") << u"empty"_s << u"是空文件"_s;
        QTest::newRow("fifo") << u"fifo"_s << u"不是普通文件"_s;
        QTest::newRow("folder") << u"folder"_s << u"不是普通文件"_s;
    }
    void unusableDataFilesAreRefusedUntouched()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(setUpFolder(dir));
        const QString data = dir.path() + u"/data.mdb"_s;
        const QByteArray path = QFile::encodeName(data);
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray original = fileBytes(data);
        if (kind == u"read-only file"_s) {
            QCOMPARE(::chmod(path.constData(), 0400), 0);
        } else if (kind == u"read-only folder"_s) {
            // 0500 lets the folder be listed and entered, but no file can be created in it. The
            // data file itself stays writable, so this case rests on the folder alone.
            QCOMPARE(::chmod(folder.constData(), 0500), 0);
        } else {
            QVERIFY(QFile::remove(data));
            if (kind == u"empty"_s)
                writeBytes(data, {});
            else if (kind == u"fifo"_s)
                QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            else
                QVERIFY(QDir().mkdir(data));
        }
        // Listed after the damage is done and compared after the start-up, so that a -wal or -shm
        // file left beside the data file shows up as a difference.
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        MessageLog messages;
        ModalLog windows;
        {
            TLgFm lg(dir.path() + u"/de.ini"_s);
            lg.startUp();
            ::chmod(folder.constData(), 0700);
            QVERIFY(!Session::isConnected());
            QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY(messages.texts().first().startsWith(u"数据库连接失败,选择数据库.\n原因: "_s));
            QVERIFY2(messages.texts().first().contains(reason), qPrintable(messages.texts().first()));
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
            if (kind == u"empty"_s)
                QCOMPARE(QFileInfo(data).size(), 0);
            if (kind.startsWith(u"read-only"_s))
                QCOMPARE(fileBytes(data), original);
            // The log-in window is still usable after the failed start-up: a log-in attempt
            // returns false, and what it shows must be in the shop's words too.
            lg.FormShow();
            QVERIFY(!lg.login());
            QVERIFY(!hasEnglishDriverText(messages.texts()));
        }
        // The folder got its rights back above, so the file's own mode is what remains to mend.
        // The other kinds are left out because their data file was removed.
        if (kind.startsWith(u"read-only"_s)) {
            QCOMPARE(::chmod(path.constData(), 0600), 0);
            TLgFm again(dir.path() + u"/de.ini"_s);
            again.startUp();
            QVERIFY(Session::isConnected());
        }
    }

    // The driver's reason, in the shop's words, after the message; never an English box.
    void failureReasonIsShown_data()
    {
        QTest::addColumn<QByteArray>("csAccess");
        QTest::addColumn<QByteArray>("dataFile");
        QTest::addColumn<QString>("reason");
        // The string stops just before the password, so each row adds its own. The missing-file
        // row also swaps the file name.
        const QByteArray file = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Jet OLEDB:Database Password=";
        QTest::newRow("wrong password") << file + "wrong" << QByteArray() << u"数据库密码不对"_s;
        QTest::newRow("not a data file") << file + "864209753" << QByteArray("not a data file\n").repeated(100)
                                         << u"不是本软件的数据文件"_s;
        QTest::newRow("missing file") << QByteArray(file + "864209753").replace("data.mdb", "none.mdb") << QByteArray()
                                      << u"不存在"_s;
        // Nothing is expected to listen on port 1, so the system turns the connection down at
        // once. The silent server of the test above is the opposite case, which ends by time-out.
        QTest::newRow("server refuses") << QByteArray("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;User ID=u")
                                        << QByteArray() << u"拒绝连接"_s;
    }
    void failureReasonIsShown()
    {
        QFETCH(QByteArray, csAccess);
        QFETCH(QByteArray, dataFile);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(setUpFolder(dir));
        if (!dataFile.isEmpty())
            writeBytes(dir.path() + u"/data.mdb"_s, dataFile);
        const QString ini = dir.path() + u"/de.ini"_s;
        // The provider decides both settings: the key that takes the connection string and the
        // value of abc, "s" for the server or "a" for the data file.
        const bool server = csAccess.startsWith("Provider=PostgreSQL");
        QVERIFY(IniFile(ini).setValue(u"part1"_s, server ? u"csSql"_s : u"csAccess"_s, QString::fromLatin1(csAccess)));
        QVERIFY(IniFile(ini).setValue(u"part1"_s, u"abc"_s, server ? u"s"_s : u"a"_s));
        MessageLog messages;
        ModalLog windows;
        TLgFm lg(ini);
        lg.startUp();
        QVERIFY(!Session::isConnected());
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.texts().first().startsWith(u"数据库连接失败,选择数据库.\n原因: "_s));
        QVERIFY2(messages.texts().first().contains(reason), qPrintable(messages.texts().first()));
        lg.FormShow();
        QVERIFY(!lg.login());
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QVERIFY(!hasEnglishDriverText(messages.texts()));
    }

    // The server's password never on the command line, where every user sees it.
    void serverPasswordComesFromStandardInput()
    {
        QTemporaryDir dir;
        QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.path() + u"/defaults.ini"_s);
        QString outText, errText, inText = u"secret\n"_s;
        QTextStream in(&inText), out(&outText), err(&errText);
        // The password stands in the argument and on standard input as well. The argument alone is
        // enough for exit code 2, even though the right way was used too.
        const QString inArguments = u"Provider=PostgreSQL;User ID=shop;Password=secret;Initial Catalog=x;Data Source=/nonexistent"_s;
        QCOMPARE(runCommandLine({u"Rentavo"_s, u"--create-database"_s, u"--server"_s, inArguments}, dir.path(),
                                in, out, err).value(), 2);
        QVERIFY(errText.contains(u"密码不能写在命令行上"_s));

        const auto server = TestServer::fromEnvironment();
        if (!server)
            QSKIP("RENTAVO_TEST_PG is not set: run the tests through ./rentavo test");
        QString error;
        // Two ways to name the server: the connection string as an argument with an empty line
        // where the password would be read, or no argument and the whole string as the input line.
        // Each run gets a database of its own.
        for (const bool wholeString : {false, true}) {
            const auto name = server->createDatabase(&error);
            QVERIFY2(name, qPrintable(error));
            QString input = wholeString ? server->connectionString(*name) + u'\n' : u"\n"_s;
            QTextStream given(&input);
            QStringList args{u"Rentavo"_s, u"--create-database"_s, u"--server"_s};
            if (!wholeString)
                args << server->connectionString(*name);
            QCOMPARE(runCommandLine(args, dir.path(), given, out, err).value(), 0);
            server->dropDatabase(*name);
        }
    }
};

QTEST_MAIN(TestReliability)
#include "tst_reliability.moc"
