// Start-up from de.ini, its failure path, the two settings windows, the command line, and the
// dialect and pinyin helpers.
#include "app/CommandLine.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "core/hs.h"
#include "platform/CipherDatabase.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"
#include "platform/SecretBox.h"
#include "support/TestSupport.h"
#include "system/SetDataUt.h"
#include "system/SysInfoSetUt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextStream>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives an empty hash, while an empty file still gives 32 bytes.
// Comparing the hash before and after therefore also notices a file that was missing and has since
// been created.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Widgets are found by the exact text they show, so a label changed in a window has to be changed
// in the tests too. The search goes through all levels of children and takes the first match;
// without one the result is null.
template <class T>
T *child(QWidget *w, const QString &text)
{
    for (T *c : w->findChildren<T *>())
        if (c->text() == text)
            return c;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a slot from the one
// of the same name ending in _data. Session is reached through static calls, so its connection
// belongs to the whole process and not to one test; files live in temporary folders or in a
// TestShop.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the user's configuration is set apart
    // before a window or a shop is made.
    void initTestCase() { isolateUserConfig(); }

    // Each of these settings leads to the message and the database settings window, nothing else.
    void unusableSettingsTakeTheFailurePath_data()
    {
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<QByteArray>("dataFile");
        QTest::newRow("no de.ini") << QString() << QByteArray();
        QTest::newRow("server without csSql") << u"[part1]\nabc=s\n"_s << QByteArray();
        QTest::newRow("garbage") << u"\x01\x02 nothing = [here\n=\n[part1\n"_s << QByteArray();
        QTest::newRow("missing file") << u"[part1]\ncsAccess=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=none.mdb;Jet OLEDB:Database Password=864209753\n"_s << QByteArray();
        // The line has 46 bytes, so 200 copies make 9200 bytes: the file has to be turned down for
        // its content, not for being too short.
        QTest::newRow("not a database") << u"[part1]\ncsAccess=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Jet OLEDB:Database Password=864209753\n"_s
                                        << QByteArray("this is not a database file at all, just text\n").repeated(200);
        // With abc=s the csSql string is the one used. Its host is a path that does not exist, so
        // the row needs no running server.
        QTest::newRow("unreachable server") << u"[part1]\nabc=s\ncsSql=Provider=PostgreSQL;Data Source=/nonexistent:1;Initial Catalog=x;User ID=u\n"_s << QByteArray();
    }
    void unusableSettingsTakeTheFailurePath()
    {
        QFETCH(QString, iniText);
        QFETCH(QByteArray, dataFile);
        QTemporaryDir dir;
        const QString ini = dir.path() + u"/de.ini"_s;
        // isNull, not isEmpty, decides here, matching the null values in the table. The inner
        // block closes the file, so its bytes are on disk before they are hashed and before
        // start-up reads them.
        if (!iniText.isNull()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // GBK is the usual encoding of such settings on a Chinese Windows. These rows hold
            // only ASCII characters, so the bytes come out the same as the text.
            f.write(QStringEncoder("GBK")(iniText));
        }
        if (!dataFile.isNull()) {
            QFile f(dir.path() + u"/data.mdb"_s);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(dataFile);
        }
        const QByteArray iniBefore = fileHash(ini), dataBefore = fileHash(dir.path() + u"/data.mdb"_s);

        // Both logs must exist before startUp, because they record the message and the window it
        // brings up.
        MessageLog messages;
        ModalLog windows;
        TLgFm lg(ini);
        lg.startUp();
        QVERIFY(!Session::isConnected());
        // The message, then the reason in the shop's own words.
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.texts().first().startsWith(u"数据库连接失败,选择数据库.\n原因: "_s));
        // The text must be longer than its fixed beginning, so a failure without any reason after
        // the colon does not pass.
        QVERIFY(messages.texts().first().size() > u"数据库连接失败,选择数据库.\n原因: "_s.size());
        // Comparing the whole list also rules out a second window, not just the absence of the
        // expected one.
        QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
        QCOMPARE(fileHash(ini), iniBefore);
        QCOMPARE(fileHash(dir.path() + u"/data.mdb"_s), dataBefore);
        // Start-up may neither create a missing de.ini nor remove an existing one.
        QVERIFY(QFile::exists(ini) == !iniText.isNull());
        // The login window still opens; each login ends in an error box.
        messages.clear();
        // FormShow comes before login, as it would for a user. The message list was emptied just
        // before, so the error checked last can only come from these two calls.
        lg.FormShow();
        QVERIFY(!lg.login());
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
    }

    void wrongDatabasePasswordChangesNothing()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        const QString data = shop.folder() + u"/data.mdb"_s;
        QFile f(data);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An unencrypted SQLite file begins with this text in its first 16 bytes.
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));   // really encrypted
        f.close();
        // In Qt's permission bits 0x0070 stands for the group and 0x0007 for others, so the mask
        // 0x0077 leaves just their rights, and none may be set. The owner's bits lie higher and
        // are not tested.
        QCOMPARE(QFile::permissions(data) & 0x0077, QFileDevice::Permissions());
        IniFile(shop.iniPath()).setValue(u"part1"_s, u"csAccess"_s,
                                         u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Jet OLEDB:Database Password=wrong"_s);
        shop.loginWindow()->hide();
        // Only the settings were changed so far, so the hash is that of the intact data file. An
        // attempt to open it with the wrong key must not write a single byte.
        const QByteArray before = fileHash(data);
        MessageLog messages;
        ModalLog windows;
        TLgFm lg(shop.iniPath());
        lg.startUp();
        QVERIFY(!Session::isConnected());
        QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
        QCOMPARE(fileHash(data), before);
    }

    // A file with the shop's key that holds another program's tables is told in Chinese and left as it
    // was: not switched to the write-ahead log, no journal or log beside it.
    void foreignDataFileIsLeftAsItWas()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data.mdb"_s);
        {
            // The query and the database handle live in this block so that they are gone before
            // the connection is closed by its name. Qt expects no query or handle to be in use
            // when a connection is removed.
            Connection::Target target;
            target.file = data;
            target.password = TestShop::DatabasePassword;
            QString error;
            auto db = Connection::open(target, u"foreign"_s, {true, 0, {}}, &error);
            QVERIFY2(db, qPrintable(error));
            QSqlQuery q(*db);
            QVERIFY(q.exec(u"create table 客户 (id integer primary key, 名称 text)"_s));
            QVERIFY(q.exec(u"insert into 客户 (名称) values ('甲')"_s));
            QVERIFY(q.exec(u"pragma journal_mode = delete"_s));
        }
        Connection::close(u"foreign"_s);
        QVERIFY(IniFile(dir.filePath(u"de.ini"_s)).setValue(u"part1"_s, u"csAccess"_s,
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Jet OLEDB:Database Password="_s + TestShop::DatabasePassword));
        // The hash is taken after the connection is closed, when the file has its final content.
        const QByteArray before = fileHash(data);

        MessageLog messages;
        ModalLog windows;
        TLgFm lg(dir.filePath(u"de.ini"_s));
        lg.startUp();
        QVERIFY(!Session::isConnected());
        // The message carries the full path, although de.ini names the file only as data.mdb: the
        // relative name is resolved against the folder of de.ini.
        QCOMPARE(messages.texts(), QStringList{u"数据库连接失败,选择数据库.\n原因: 数据文件 %1 不是本软件的数据文件。"_s.arg(data)});
        QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
        QCOMPARE(fileHash(data), before);
        // A file such as data.mdb-wal, data.mdb-shm or data.mdb-journal would show up as an extra
        // entry. entryList sorts by name, hence data.mdb before de.ini. The extra parentheses keep
        // the comma in the braces from splitting the macro's arguments.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{u"data.mdb"_s, u"de.ini"_s}));
        // The file is opened read-only to ask for its journal mode, so the question cannot alter
        // what is hashed again at the end.
        CipherDatabase file;
        QCOMPARE(file.open(data, TestShop::DatabasePassword.toUtf8(), CipherDatabase::Access::ReadOnly), 0);
        QCOMPARE(file.run("pragma journal_mode")->toString(), u"delete"_s);
        file.close();

        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // The result is an optional exit code. value_or(-1) turns an empty one into a failed
        // comparison instead of an exception. The check finds de.ini through the folder passed in.
        QCOMPARE(runCommandLine({u"Rentavo"_s, u"--check"_s}, dir.path(), out, err).value_or(-1), 2);
        err.flush();
        QCOMPARE(errText, u"数据文件不能使用: 数据文件 %1 不是本软件的数据文件。\n"_s.arg(data));
        QCOMPARE(fileHash(data), before);
    }

    // A server database without the shop's tables is told in Chinese, at start-up and by the check.
    void serverDatabaseWithoutTheShopsTables()
    {
        const auto server = TestServer::fromEnvironment();
        if (!server)
            QSKIP("RENTAVO_TEST_PG is not set: run the tests through ./rentavo test");
        QString error;
        // The test makes a database of its own on the server, so it is known to hold none of the
        // shop's tables.
        const auto name = server->createDatabase(&error);
        QVERIFY2(name, qPrintable(error));
        QTemporaryDir dir;
        IniFile ini(dir.filePath(u"de.ini"_s));
        QVERIFY(ini.setValue(u"part1"_s, u"abc"_s, u"s"_s) && ini.setValue(u"part1"_s, u"csSql"_s, server->connectionString(*name)));
        const QString told = u"数据库 %1 中没有本软件的数据（缺少数据表 管理员 或 系统信息）。"_s.arg(*name);
        {
            MessageLog messages;
            ModalLog windows;
            TLgFm lg(ini.path());
            lg.startUp();
            QVERIFY(!Session::isConnected());
            QCOMPARE(messages.texts().size(), 1);
            // Only the beginning is compared, so further text may follow the sentence about the
            // missing tables. On failure the whole message is printed.
            QVERIFY2(messages.texts().first().startsWith(u"数据库连接失败,选择数据库.\n原因: "_s + told), qPrintable(messages.texts().first()));
        }
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(runCommandLine({u"Rentavo"_s, u"--check"_s}, dir.path(), out, err).value_or(-1), 2);
        err.flush();
        QVERIFY2(errText.startsWith(u"数据库不能使用: "_s + told), qPrintable(errText));
        // PostgreSQL refuses to drop a database that still has connections, so the session ends
        // first.
        Session::end();
        server->dropDatabase(*name);
    }

    // A de.ini saved as UTF-8 with its byte-order mark, or with CR alone at the line ends, starts the
    // shop as any other.
    void settingsWithMarkOrOldLineEnds_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("UTF-8 with its mark") << true << QByteArray("\r\n");
        QTest::newRow("CR alone") << false << QByteArray("\r");
        QTest::newRow("UTF-8 with its mark, CR alone") << true << QByteArray("\r");
    }
    void settingsWithMarkOrOldLineEnds()
    {
        QFETCH(bool, utf8);
        QFETCH(QByteArray, end);
        QTemporaryDir dir;
        // setUp works from the defaults.ini in the target folder, so the copy has to be there
        // before the call.
        QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.filePath(u"defaults.ini"_s));
        QString report;
        QVERIFY2(Installation::setUp(dir.path(), &report), qPrintable(report));
        QFile ini(dir.filePath(u"de.ini"_s));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // GB18030 contains GBK, so it reads the settings as setUp wrote them. The text is decoded
        // once and then written back with the row's encoding and line ends.
        QString text = QStringDecoder("GB18030")(ini.readAll());
        ini.close();
        // For the first row this replaces CR LF by itself, so only the encoding differs. The other
        // two rows leave no LF in the file at all.
        text.replace(u"\r\n"_s, QString::fromLatin1(end));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // EF BB BF is the UTF-8 byte-order mark. toUtf8 does not add it, so it is put in front by
        // hand.
        ini.write(utf8 ? QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8() : QByteArray(QStringEncoder("GB18030")(text)));
        ini.close();

        MessageLog messages;
        TLgFm lg(ini.fileName());
        lg.startUp();
        QVERIFY2(Session::isConnected(), qPrintable(messages.texts().join(u'\n')));
        // A connection alone would not show that the texts were decoded correctly, so the title
        // read from the file is compared as well.
        QCOMPARE(Session::shop().softName, QString::fromUtf16(Installation::ProductTitle));
    }

    // "a" gives the quotes of Access, with # around dates, and "s" those of a server. The
    // comparison is case-sensitive: "S" and an empty kind match neither and give empty quotes.
    void dialectFollowsTheKindExactly()
    {
        QCOMPARE(hs::strQuoteFor(u"a"_s), u"\""_s);
        QCOMPARE(hs::dateQuoteFor(u"a"_s), u"#"_s);
        QCOMPARE(hs::strQuoteFor(u"s"_s), u"'"_s);
        QCOMPARE(hs::dateQuoteFor(u"s"_s), u"'"_s);
        QCOMPARE(hs::strQuoteFor(u"S"_s), QString());
        QCOMPARE(hs::dateQuoteFor(u"S"_s), QString());
        QCOMPARE(hs::dateQuoteFor(QString()), QString());
    }

    // "S" is not "s", so start-up connects through the file string. The kind is still kept as
    // written, which is why both quote characters come out empty.
    void upperCaseSUsesTheFileString()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        IniFile(shop.iniPath()).setValue(u"part1"_s, u"abc"_s, u"S"_s);
        TLgFm lg(shop.iniPath());
        lg.startUp();
        QVERIFY(Session::isConnected());
        QCOMPARE(Session::dbKind(), u"S"_s);
        QCOMPARE(StrQuoteChar(), QString());
        QCOMPARE(DateQuoteChar(), QString());
    }

    // A space stands for "no initial". The rows take the first and last characters of the
    // pinyin-ordered range, the border between X and Y, and texts outside it. Second-level
    // characters such as 亍 are ordered by radical in GB2312, so their code tells nothing about the
    // sound.
    void pinyinInitials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initial");
        QTest::newRow("啊 first") << u"啊"_s << u"A"_s;
        QTest::newRow("座 last") << u"座"_s << u"Z"_s;
        QTest::newRow("学") << u"学"_s << u"X"_s;
        QTest::newRow("迅 end of X") << u"迅"_s << u"X"_s;
        QTest::newRow("压 start of Y") << u"压"_s << u"Y"_s;
        QTest::newRow("芭") << u"芭"_s << u"B"_s;
        QTest::newRow("红") << u"红"_s << u"H"_s;
        QTest::newRow("ascii") << u"ab"_s << u" "_s;
        QTest::newRow("digits") << u"12"_s << u" "_s;
        QTest::newRow("second level") << u"亍"_s << u" "_s;
        QTest::newRow("full-width") << u"，"_s << u" "_s;
    }
    void pinyinInitials()
    {
        QFETCH(QString, text);
        QFETCH(QString, initial);
        // The function works on GBK bytes, not on Unicode. "ab" also gives two bytes, as one
        // Chinese character does, so the length alone must not lead to an initial.
        QCOMPARE(QString(PinyinInitial(QStringEncoder("GBK")(text))), initial);
    }

    // D7F9 is 座, the last first-level character, and D7FA lies one past it. B0A0 lies one before 啊
    // at B0A1. D1B8 is 迅, the last under X, with Y starting at D1B9. A single byte is half a
    // character and gives a space.
    void pinyinBoundaryCodes()
    {
        QCOMPARE(PinyinInitial(QByteArray("\xD7\xF9", 2)), QChar(u'Z'));
        QCOMPARE(PinyinInitial(QByteArray("\xD7\xFA", 2)), QChar(u' '));
        QCOMPARE(PinyinInitial(QByteArray("\xB0\xA0", 2)), QChar(u' '));
        QCOMPARE(PinyinInitial(QByteArray("\xD1\xB8", 2)), QChar(u'X'));
        QCOMPARE(PinyinInitial(QByteArray("\xB0", 1)), QChar(u' '));
    }

    void systemInformationWindow()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        MessageLog messages;
        {
            TSysInfoSetFM w;
            // findChildren returns the boxes in the order of the window's child list, and the test
            // relies on it: the first is the shop's name, the second its telephone number.
            // Reordering the boxes in the window breaks these indexes.
            auto boxes = w.findChildren<QLineEdit *>();
            QCOMPARE(boxes[0]->text(), u"测试书店"_s);
            // The blanks around the name are there on purpose: the file must hold it without them.
            boxes[0]->setText(u"  新名字 "_s);
            boxes[1]->setText(u"123"_s);
            w.findChild<QCheckBox *>()->setChecked(true);
            w.save();
        }
        QCOMPARE(messages.last(), u"修改成功,重启软件后生效!"_s);
        IniFile ini(shop.iniPath());
        QCOMPARE(ini.value(u"part1"_s, u"softname"_s), u"新名字"_s);
        QCOMPARE(ini.value(u"part1"_s, u"tel"_s), u"123"_s);
        QCOMPARE(ini.value(u"part2"_s, u"HyGuiHuanShiTiShi"_s), u"1"_s);
        // The running program keeps the texts of its start.
        TSysInfoSetFM again;
        // The name still comes from the start of the program, while the tick box already shows the
        // saved state.
        QCOMPARE(again.findChildren<QLineEdit *>()[0]->text(), u"测试书店"_s);
        QVERIFY(again.findChild<QCheckBox *>()->isChecked());
    }

    void databaseSettingsEmbeddedChoice()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        // "keep" is a marker: saving the file choice must leave the server's string as it is.
        IniFile(shop.iniPath()).setValue(u"part1"_s, u"csSql"_s, u"keep"_s);
        // An older installation with the data file's password in clear text.
        IniFile(shop.iniPath()).setValue(u"part1"_s, u"csAccess"_s,
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Jet OLEDB:Database Password=864209753"_s);
        MessageLog messages;
        TSetDataFm w;
        QVERIFY(child<QRadioButton>(&w, u"Access  (选择本地access数据库可以直接保存)"_s)->isChecked());
        QVERIFY(child<QPushButton>(&w, u"保存"_s)->isEnabled());
        // The window is low while the file is chosen, and 434 high once the server's boxes are
        // needed.
        QCOMPARE(w.height(), 164);
        auto boxes = w.findChildren<QLineEdit *>();
        QCOMPARE(boxes.size(), 4);   // the server box's editor, database, user, password
        w.findChild<QComboBox *>()->setEditText(u" host "_s);
        w.save();
        QCOMPARE(messages.last(), u"软件重启后生效!"_s);
        IniFile ini(shop.iniPath());
        QCOMPARE(ini.value(u"part1"_s, u"abc"_s), u"a"_s);
        QCOMPARE(ini.value(u"part1"_s, u"ServerName"_s), u"host"_s);
        QCOMPARE(ini.value(u"part1"_s, u"DataBaseName"_s), u"0"_s);
        // The password is stored in protected form even though nobody typed one in this window.
        QVERIFY(SecretBox::isProtected(ini.value(u"part1"_s, u"PassWord"_s)));
        QCOMPARE(ini.value(u"part1"_s, u"csSql"_s), u"keep"_s);
        // Saving also converts the old clear password. The digits must be gone from the string,
        // yet parse has to return the same password from it, and it resolves data.mdb against the
        // shop's folder.
        const QString fileString = ini.value(u"part1"_s, u"csAccess"_s);
        QVERIFY(!fileString.contains(u"864209753"_s));
        QCOMPARE(Connection::parse(fileString, shop.folder())->password, u"864209753"_s);
        QCOMPARE(Connection::parse(fileString, shop.folder())->file, shop.folder() + u"/data.mdb"_s);
    }

    void databaseSettingsServerNeedsASuccessfulTest()
    {
        const auto server = TestServer::fromEnvironment();
        if (!server)
            QSKIP("RENTAVO_TEST_PG is not set: run the tests through ./rentavo test");
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        MessageLog messages;
        TSetDataFm w;
        auto *serverOption = child<QRadioButton>(&w, u"PostgreSQL (只有测试连接成功才能保存)"_s);
        // setChecked from code sends no clicked signal, so the test calls chooseServer itself.
        serverOption->setChecked(true);
        w.chooseServer();
        auto *save = child<QPushButton>(&w, u"保存"_s);
        QVERIFY(!save->isEnabled());
        QCOMPARE(w.height(), 434);
        auto *host = w.findChild<QComboBox *>();
        // An editable combo box has a line edit of its own, which findChildren returns too.
        // Leaving it out by its parent makes 4 boxes into 3: database, user and password, in that
        // order.
        QList<QLineEdit *> boxes;
        for (QLineEdit *e : w.findChildren<QLineEdit *>())
            if (e->parent() != host)
                boxes.append(e);
        QCOMPARE(boxes.size(), 3);

        // The first attempt goes to port 1, where no database server is expected, so it has to
        // fail and leave saving disabled.
        host->setEditText(server->host + u":1"_s);
        boxes[0]->setText(u"postgres"_s);
        boxes[1]->setText(server->user);
        boxes[2]->setText(u"topsecret"_s);
        w.test();
        QCOMPARE(messages.last(), u"连接失败"_s);
        QVERIFY(!save->isEnabled());
        // All messages are searched for the password, not just the last one, since the connection
        // string is shown with its password replaced by stars.
        QVERIFY(!messages.texts().join(u' ').contains(u"topsecret"_s));
        QVERIFY(messages.texts().first().contains(u"Password=******;"_s));

        host->setEditText(server->host + u':' + QString::number(server->port));
        w.test();
        QCOMPARE(messages.last(), u"连接成功!"_s);
        QVERIFY(save->isEnabled());
        // The database box is changed after the successful test. Saving writes the box to
        // DataBaseName, but csSql keeps the string that was tested, so the first reads "edited"
        // and the second still names postgres.
        boxes[0]->setText(u"edited"_s);
        w.save();
        IniFile ini(shop.iniPath());
        QCOMPARE(ini.value(u"part1"_s, u"abc"_s), u"s"_s);
        QCOMPARE(ini.value(u"part1"_s, u"DataBaseName"_s), u"edited"_s);
        const QString cs = ini.value(u"part1"_s, u"csSql"_s);
        QVERIFY(cs.contains(u"Initial Catalog=postgres"_s));
        QVERIFY(!cs.contains(u"topsecret"_s));
        QCOMPARE(Connection::parse(cs, QString())->password, u"topsecret"_s);
    }

    // Nothing is saved here, and leaving the window still brings exactly one message, the one
    // about restarting.
    void exitButtonStillSaysRestart()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        MessageLog messages;
        TSetDataFm w;
        w.quit();
        QCOMPARE(messages.texts(), QStringList{u"软件重启后生效!"_s});
    }

    void commandLineCreatesDatabases()
    {
        QTemporaryDir dir;
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const QString file = dir.path() + u"/new.mdb"_s;
        // Without any installation settings there is no password to key a file with.
        QVERIFY(runCommandLine({u"Rentavo"_s, u"--create-database"_s, file}, dir.path(), out, err).value() != 0);
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.path() + u"/defaults.ini"_s));
        // The first argument is the program's name, as on a real command line, so run puts it in
        // front of each list.
        const auto run = [&](const QStringList &args) {
            return runCommandLine(QStringList{u"Rentavo"_s} + args, dir.path(), out, err);
        };
        // An empty optional means that there was no command to carry out, as opposed to 0 for a
        // command that succeeded.
        QCOMPARE(run({}), std::optional<int>());
        QCOMPARE(run({u"--create-database"_s, file}).value(), 0);
        QVERIFY(QFile::exists(file));
        const QByteArray made = fileHash(file);
        // A second call for the same file must fail and leave it byte for byte as it was, so an
        // existing database is not replaced by an empty one.
        QVERIFY(run({u"--create-database"_s, file}).value() != 0);
        QCOMPARE(fileHash(file), made);
        // A missing file name and an unknown option both end with 2. The error text collects the
        // output of all runs, so the usage text is looked for once after them.
        QCOMPARE(run({u"--create-database"_s}).value(), 2);
        QCOMPARE(run({u"--bogus"_s}).value(), 2);
        QVERIFY(errText.contains(u"用法"_s));

        // The file opens with the installation's default database password.
        IniFile(dir.path() + u"/de.ini"_s).setValue(u"part1"_s, u"csAccess"_s,
            u"Provider=SQLCipher;Data Source=new.mdb;Jet OLEDB:Database Password=864209753"_s);
        // The string names SQLCipher as its provider where the other tests name Jet, and start-up
        // has to open the file all the same.
        TLgFm lg(dir.path() + u"/de.ini"_s);
        lg.startUp();
        QVERIFY(Session::isConnected());
    }

    void commandLineCreatesServerSchemaOnce()
    {
        const auto server = TestServer::fromEnvironment();
        if (!server)
            QSKIP("RENTAVO_TEST_PG is not set: run the tests through ./rentavo test");
        QString error;
        const auto name = server->createDatabase(&error);
        QVERIFY2(name, qPrintable(error));
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.path() + u"/defaults.ini"_s));
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const QStringList args{u"Rentavo"_s, u"--create-database"_s, u"--server"_s, server->connectionString(*name)};
        // The input stream is empty, so anything that reads from it meets the end at once and does
        // not wait for a user.
        QString noPassword;
        QTextStream in(&noPassword);
        QCOMPARE(runCommandLine(args, dir.path(), in, out, err).value(), 0);
        // The same arguments fail the second time, because the tables are already in the database.
        QVERIFY(runCommandLine(args, dir.path(), in, out, err).value() != 0);
        server->dropDatabase(*name);
    }

    void setUpNeverOverwrites()
    {
        QTemporaryDir dir;
        QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.path() + u"/defaults.ini"_s);
        QString report;
        QVERIFY2(Installation::setUp(dir.path(), &report), qPrintable(report));
        const QString ini = dir.path() + u"/de.ini"_s, data = dir.path() + u"/data.mdb"_s;
        QVERIFY(QFile::exists(data));
        QFile written(ini);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(!written.readAll().contains("864209753"));   // the database password is kept protected
        const QByteArray iniBefore = fileHash(ini), dataBefore = fileHash(data);
        // The second call reports success as well: finding an installation in place is not an
        // error, and neither file may change.
        QVERIFY(Installation::setUp(dir.path(), &report));
        QCOMPARE(fileHash(ini), iniBefore);
        QCOMPARE(fileHash(data), dataBefore);

        TLgFm lg(ini);
        lg.startUp();
        QVERIFY(Session::isConnected());
        lg.FormShow();
        // FormShow has to run first; after it the login window's first box holds this text for a
        // new installation.
        QCOMPARE(lg.findChild<QLineEdit *>()->text(), u"8888"_s);
    }

    // A new installation names the shop with a title and leaves its other texts empty; a de.ini
    // without those keys still reads them as "0".
    void setUpWritesTheShopTexts()
    {
        QTemporaryDir dir;
        QFile::copy(QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini"), dir.path() + u"/defaults.ini"_s);
        QString report;
        QVERIFY2(Installation::setUp(dir.path(), &report), qPrintable(report));
        const QString ini = dir.path() + u"/de.ini"_s;
        const IniFile written(ini);
        const QString title = written.value(u"part1"_s, u"softname"_s);
        // One product title: the main window's caption is the caption of the message boxes.
        QCOMPARE(title, QString::fromUtf16(Installation::ProductTitle));
        // contains tells a key that is present but empty from one that is missing. Reading with
        // "0" as the default must then give the empty text, since the default counts only for a
        // missing key.
        for (const QString &key : {u"tel"_s, u"Company"_s, u"Web"_s, u"Email"_s, u"addr"_s}) {
            QVERIFY2(written.contains(u"part1"_s, key), qPrintable(key));
            QCOMPARE(written.value(u"part1"_s, key, u"0"_s), QString());
        }
        TLgFm fresh(ini);
        fresh.startUp();
        QVERIFY(Session::isConnected());
        QCOMPARE(Session::shop().softName, title);
        for (const QString &text : {Session::shop().tel, Session::shop().company, Session::shop().web, Session::shop().email, Session::shop().addr})
            QCOMPARE(text, QString());

        QTemporaryDir older;
        QFile old(older.path() + u"/de.ini"_s);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // softname is present and empty, while the other texts are absent, so the first must read
        // as empty and the others as "0". There is no csAccess either, and the two logs take up
        // whatever message and window this start brings.
        old.write("[part1]\r\nsoftname=\r\nabc=a\r\n");
        old.close();
        MessageLog messages;
        ModalLog windows;
        TLgFm existing(old.fileName());
        existing.startUp();
        // The shop's texts are read from de.ini even when there is no data file to connect to.
        QCOMPARE(Session::shop().softName, QString());
        for (const QString &text : {Session::shop().tel, Session::shop().company, Session::shop().web, Session::shop().email})
            QCOMPARE(text, u"0"_s);
    }
};

// The tests open widgets, so the generated main has to create the application object before they
// run. The moc file is included below because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
