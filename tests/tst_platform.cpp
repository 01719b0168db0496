// The platform pieces: money, the settings file, protected values, password hashes and the
// connection strings, and what kind of trouble a database error is.
#include "platform/Connection.h"
#include "platform/DatabaseError.h"
#include "platform/IniFile.h"
#include "platform/Money.h"
#include "platform/NumberText.h"
#include "platform/PasswordHash.h"
#include "platform/SecretBox.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QStringEncoder>
#include <QtTest>

#include <libpq-fe.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Ports are joined to hosts with a plain colon and no brackets, so an IPv6 server parsed from
// [::1]:5433 shows as ::1:5433. The result is for comparing only: the expected texts in
// connectionStrings_data are written in this form, which could not be split back without doubt.
QString serversText(const QList<Connection::Server> &servers)
{
    QStringList texts;
    for (const Connection::Server &s : servers)
        texts.append(s.host + u':' + QString::number(s.port));
    return texts.join(u',');
}

// The keys libpq reads from a conninfo text, with their values.
QMap<QString, QString> conninfoPairs(const QString &conninfo)
{
    QMap<QString, QString> pairs;
    // With no place given for an error message, a text libpq can't parse just yields null. The
    // loop then doesn't run and the map comes back empty, so a malformed conninfo shows up as a
    // failed comparison in the caller.
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    // libpq ends its option array with an entry whose keyword is null, not with a count.
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        // libpq lists the options it knows, also those the text never mentions; their values are
        // null here. Leaving them out makes the map hold just what the text sets, so comparing it
        // whole also reveals an unwanted extra key.
        if (o->val)
            pairs.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    // The array belongs to the caller. Keys and values have been copied into QStrings by now, and
    // a null pointer is accepted.
    PQconninfoFree(options);
    return pairs;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot named
// like another with _data added is not a test: it fills the rows with which its partner runs, once
// per row, and QFETCH reads the columns by name. A new column therefore has to be added, filled
// and fetched under the same name and type.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once before the other tests, so the user configuration is dealt with
    // before SecretBox first needs its key.
    void initTestCase() { isolateUserConfig(); }

    void moneyParseAndText_data()
    {
        // The text column holds the form toString() gives back, not the input: 12.5000 returns as
        // 12.5 and .5 as 0.5. Rows that are not valid leave it null, and it is then not compared.
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << u"12"_s << true << u"12"_s;
        QTest::newRow("trailing zeros") << u"12.5000"_s << true << u"12.5"_s;
        QTest::newRow("smallest") << u"0.0001"_s << true << u"0.0001"_s;
        QTest::newRow("negative") << u"-3.25"_s << true << u"-3.25"_s;
        QTest::newRow("point first") << u".5"_s << true << u"0.5"_s;
        QTest::newRow("blanks") << u"  7 "_s << true << u"7"_s;
        // A fifth decimal is refused in typed text, not rounded. Money::fromDouble differs here:
        // it rounds to four places.
        QTest::newRow("five decimals") << u"1.00001"_s << false << QString();
        QTest::newRow("two points") << u"1.2.3"_s << false << QString();
        QTest::newRow("letters") << u"12a"_s << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("lone point") << u"."_s << false << QString();
        // Amounts are counted in ten-thousandths in a signed 64-bit integer. This one is
        // 9223372036854775807 units, the highest such value, and the next row is one unit more.
        QTest::newRow("largest") << u"922337203685477.5807"_s << true << u"922337203685477.5807"_s;
        QTest::newRow("too large") << u"922337203685477.5808"_s << false << QString();
        // The negative range reaches one unit further than the positive one. A parser that built
        // the positive number first and then changed its sign would refuse this amount.
        QTest::newRow("smallest negative") << u"-922337203685477.5808"_s << true << u"-922337203685477.5808"_s;
    }
    void moneyParseAndText()
    {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        const auto m = Money::parse(input);
        // QCOMPARE leaves the function when it fails, so the optional is read below only if it
        // holds a value.
        QCOMPARE(m.has_value(), valid);
        if (valid)
            QCOMPARE(m->toString(), text);
    }

    void moneyArithmetic()
    {
        // plus, minus, times and dividedBy return an optional that is empty when there is no
        // result, hence the dereferencing throughout. The sum is exact, whereas 0.1 + 0.2 in
        // doubles gives 0.30000000000000004.
        const Money a = *Money::parse(u"0.1"_s), b = *Money::parse(u"0.2"_s);
        QCOMPARE(a.plus(b)->toString(), u"0.3"_s);
        // Halves go to the even neighbour: 0.0005 * 0.5 = 0.00025 -> 0.0002; 0.0015 * 0.5 -> 0.0008.
        QCOMPARE(Money::parse(u"0.0005"_s)->times(0.5)->toString(), u"0.0002"_s);
        QCOMPARE(Money::parse(u"0.0015"_s)->times(0.5)->toString(), u"0.0008"_s);
        // The tie rule holds below zero too: -2.5 units go to the even -2, where rounding
        // downwards would give -3, that is -0.0003.
        QCOMPARE(Money::parse(u"-0.0005"_s)->times(0.5)->toString(), u"-0.0002"_s);
        QCOMPARE(Money::parse(u"19.9"_s)->times(0.9)->toString(), u"17.91"_s);
        // The cast selects the integer overload. A bare 3 converts equally well to std::int64_t
        // and to double, so the call would be ambiguous.
        QCOMPARE(Money::parse(u"2.5"_s)->times(std::int64_t(3))->toString(), u"7.5"_s);
        QCOMPARE(*Money::parse(u"9"_s)->ratioTo(*Money::parse(u"10"_s)), 0.9);
        QCOMPARE(Money::parse(u"1"_s)->dividedBy(*Money::parse(u"3"_s))->toString(), u"0.3333"_s);
        // A default Money is zero, and dividing by it gives an empty optional.
        QVERIFY(!Money::parse(u"1"_s)->dividedBy(Money()));
        // Overflow is refused, never wrapped.
        const Money top = Money::fromStored(std::numeric_limits<std::int64_t>::max());
        // One stored unit, 0.0001, is enough to leave the range at the top, and likewise at the
        // bottom three checks below. Both overloads of times must notice the overflow, the one
        // with a double factor included.
        QVERIFY(!top.plus(Money::fromStored(1)));
        QVERIFY(!top.times(std::int64_t(2)));
        QVERIFY(!top.times(1.5));
        QVERIFY(!Money::fromStored(std::numeric_limits<std::int64_t>::min()).minus(Money::fromStored(1)));
        // Aggregates come back as integers, doubles or decimal text depending on the engine.
        QCOMPARE(Money::fromStored(QVariant(qlonglong(125000))).toString(), u"12.5"_s);
        // fromStored takes a count of ten-thousandths, not an amount: 125000 / 10000 = 12.5,
        // whichever type the value comes in.
        QCOMPARE(Money::fromStored(QVariant(125000.0)).toString(), u"12.5"_s);
        QCOMPARE(Money::fromStored(QVariant(u"125000"_s)).toString(), u"12.5"_s);
        // SQL's sum over no rows is null, and a null counts as an amount of zero.
        QCOMPARE(Money::fromStored(QVariant()).toString(), u"0"_s);
    }

    // An amount given as a floating-point number is taken as the decimal number it prints as, rounded
    // to four places half to even; one that does not fit is refused.
    void moneyFromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");   // empty: refused
        QTest::newRow("plain") << 12.5 << u"12.5"_s;
        QTest::newRow("binary below the decimal") << 2.675 << u"2.675"_s;
        // In units of 0.0001 this is 0.5, halfway between 0 and 1, and goes to the even 0. The
        // next row is 1.5 and goes to 2; the one after is -10000.5 and goes to -10000, shown as
        // -1.
        QTest::newRow("half down to even") << 0.00005 << u"0"_s;
        QTest::newRow("half up to even") << 0.00015 << u"0.0002"_s;
        QTest::newRow("negative half") << -1.00005 << u"-1"_s;
        // At 0.51 units this is no tie any more, so it rounds to the nearer unit, 1.
        QTest::newRow("above half") << 0.000051 << u"0.0001"_s;
        // 900000000000000 * 10000 = 9 * 10^18 still fits below the 64-bit limit of about 9.22 *
        // 10^18. The next row would need 10^19.
        QTest::newRow("largest whole yuan") << 900000000000000.0 << u"900000000000000"_s;
        QTest::newRow("too large") << 1e15 << QString();
        QTest::newRow("too small") << -1e15 << QString();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QString();
    }
    void moneyFromDouble()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        const std::optional<Money> m = Money::fromDouble(value);
        // An amount that was accepted never prints as empty text, since zero shows as 0, so the
        // text column can also say whether a value is expected.
        QCOMPARE(m.has_value(), !text.isEmpty());
        if (m)
            QCOMPARE(m->toString(), text);
    }

    // Numbers in plain digits: the server's floating-point sums of whole numbers whole, never an exponent.
    void numbersInPlainDigits_data()
    {
        // The column is a QVariant so that the type of the value reaches NumberText::plain: a
        // double, a 64-bit integer and a text are treated as they come from a query.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole sum") << QVariant(100000.0) << u"100000"_s;
        // Twelve digits are more than the six that a default %g format keeps; that would print
        // 1.23457e+11.
        QTest::newRow("large whole sum") << QVariant(123456789012.0) << u"123456789012"_s;
        QTest::newRow("negative whole") << QVariant(-2000000.0) << u"-2000000"_s;
        // The usual short form of this double is 1e-05, so the digits have to be asked for in
        // fixed notation.
        QTest::newRow("small fraction") << QVariant(0.00001) << u"0.00001"_s;
        QTest::newRow("factor") << QVariant(0.85) << u"0.85"_s;
        QTest::newRow("zero") << QVariant(0.0) << u"0"_s;
        QTest::newRow("whole number") << QVariant(qlonglong(100000)) << u"100000"_s;
        QTest::newRow("text") << QVariant(u"12"_s) << u"12"_s;
    }
    void numbersInPlainDigits()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(NumberText::plain(value), text);
    }

    void iniKeysIgnoreCaseAndKeepGbk()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/de.ini"_s;
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        QStringEncoder gbk("GBK");
        // The line without an equals sign stands between two sections on purpose: reading must go
        // on past it and still find part2.
        raw.write(gbk(u"[part1]\r\nsoftname=华夏书屋\r\nabc=s\r\ngarbage line\r\n[part2]\r\nHyGuiHuanShiTiShi=1\r\n"_s));
        // Closing writes out QFile's buffer. Without it IniFile could open a file that is still
        // empty.
        raw.close();

        IniFile ini(path);
        QCOMPARE(ini.value(u"PART1"_s, u"SoftName"_s), u"华夏书屋"_s);
        QCOMPARE(ini.value(u"part1"_s, u"ABC"_s), u"s"_s);
        // The third argument is what a missing key returns.
        QCOMPARE(ini.value(u"part1"_s, u"csSql"_s, u"0"_s), u"0"_s);
        // The key is spelled differently from the file's softname, so the write must find the old
        // line without regard to case. The write after it goes to a section that doesn't exist yet
        // and has to be created.
        QVERIFY(ini.setValue(u"part1"_s, u"SoftName"_s, u"新书店"_s));
        QVERIFY(ini.setValue(u"part3"_s, u"Tel"_s, u"12345"_s));

        // Every write is on disk at once, in GBK, with the key replaced and not duplicated.
        IniFile again(path);
        QCOMPARE(again.value(u"part1"_s, u"softname"_s), u"新书店"_s);
        QCOMPARE(again.value(u"part3"_s, u"tel"_s), u"12345"_s);
        QCOMPARE(again.value(u"part2"_s, u"hyguihuanshitishi"_s), u"1"_s);
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        const QByteArray bytes = back.readAll();
        QVERIFY(bytes.contains(QByteArray(QStringEncoder("GBK")(u"新书店"_s))));
        // The bytes are lowered first because the key may be kept as softname or rewritten as
        // SoftName; either way one line may remain.
        QCOMPARE(bytes.toLower().count("softname="), 1);
    }

    // A file saved as UTF-8 with its byte-order mark, or with old Macintosh line ends (CR alone), reads
    // as any other; a write keeps the file's encoding, its mark and its line ends.
    void iniTakesMarkedUtf8AndEveryLineEnd_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("end");
        for (const char *end : {"\r\n", "\n", "\r"}) {
            // Makes the line end readable in the row name: CR and LF together become "CR LF", and
            // a lone CR loses its trailing blank through trimmed().
            const QByteArray shown = QByteArray(end).replace('\r', "CR ").replace('\n', "LF").trimmed();
            QTest::addRow("GBK, %s", shown.constData()) << false << QByteArray(end);
            QTest::addRow("UTF-8 with its mark, %s", shown.constData()) << true << QByteArray(end);
        }
    }
    void iniTakesMarkedUtf8AndEveryLineEnd()
    {
        QFETCH(bool, utf8);
        QFETCH(QByteArray, end);
        const QByteArray mark = QByteArrayLiteral("\xEF\xBB\xBF");
        // GB18030 contains GBK, and the characters used here have the same bytes in both.
        const auto encode = [utf8](const QString &text) {
            return utf8 ? text.toUtf8() : QByteArray(QStringEncoder("GB18030")(text));
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(u"de.ini"_s);
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        // The last line, x=1, has no line end. Adding a section after it must first end that line,
        // or the new header would be glued to the value.
        raw.write((utf8 ? mark : QByteArray()) + encode(u"[part1]"_s) + end + encode(u"softname=华夏书屋"_s) + end
                  + encode(u"abc=a"_s) + end + encode(u"[part2]"_s) + end + encode(u"x=1"_s));
        raw.close();

        IniFile ini(path);
        QCOMPARE(ini.value(u"part1"_s, u"softname"_s), u"华夏书屋"_s);
        QCOMPARE(ini.value(u"part1"_s, u"abc"_s), u"a"_s);
        QCOMPARE(ini.value(u"part2"_s, u"x"_s), u"1"_s);
        // Three kinds of write follow: a new key in a section that isn't the last, a replaced
        // value, and a new section whose key isn't ASCII.
        QVERIFY(ini.setValue(u"part1"_s, u"Tel"_s, u"电话"_s));
        QVERIFY(ini.setValue(u"part1"_s, u"abc"_s, u"s"_s));
        QVERIFY(ini.setValue(u"part3"_s, u"地址"_s, u"北京"_s));

        IniFile again(path);
        for (const auto &[section, key, value] : {std::tuple{u"part1"_s, u"softname"_s, u"华夏书屋"_s},
                                                  {u"part1"_s, u"tel"_s, u"电话"_s}, {u"part1"_s, u"abc"_s, u"s"_s},
                                                  {u"part2"_s, u"x"_s, u"1"_s}, {u"part3"_s, u"地址"_s, u"北京"_s}})
            QCOMPARE(again.value(section, key), value);
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        const QByteArray bytes = back.readAll();
        // Checks both directions: the mark survives in a marked file and is not added to a GBK
        // one.
        QCOMPARE(bytes.startsWith(mark), utf8);
        QVERIFY(bytes.contains(encode(u"Tel=电话"_s)));
        QVERIFY(bytes.contains(encode(u"地址=北京"_s)));
        // Every line ends as the file's did: no other line end appears.
        const qsizetype lines = bytes.count(end);
        // With CR LF, 8 line ends make 16 bytes of CR and LF; one stray LF would make 17 and fail.
        // Counting bytes is reliable because neither encoding uses these two values inside a
        // longer character.
        QCOMPARE(bytes.count('\r') + bytes.count('\n'), lines * end.size());
        QVERIFY(bytes.endsWith(end));
    }

    void iniCreatedForOwnerOnly()
    {
        QTemporaryDir dir;
        IniFile ini(dir.path() + u"/de.ini"_s);
        QVERIFY(!ini.exists());
        QVERIFY(ini.setValue(u"part1"_s, u"abc"_s, u"a"_s));
        // Qt keeps one hexadecimal digit of permission bits for each class of user. 0x0077 picks
        // those of the group and of others, and none may be set.
        QCOMPARE(QFile::permissions(ini.path()) & 0x0077, QFileDevice::Permissions());
    }

    void secretBoxRoundTrip()
    {
        // The sample mixes a semicolon, a quote, a blank and Chinese characters, which matter in a
        // connection string or in encoding.
        const QString sealed = SecretBox::protect(u"p;w'd 密码"_s);
        QVERIFY(SecretBox::isProtected(sealed));
        QVERIFY(!sealed.contains(u"密码"_s));
        QCOMPARE(SecretBox::reveal(sealed).value(), u"p;w'd 密码"_s);
        QVERIFY(SecretBox::protect(u"x"_s) != SecretBox::protect(u"x"_s));   // fresh nonce each time
        // Text without the protected form is returned unchanged, so settings written in clear
        // still work. Text that has the prefix but no valid content, as in the next check, gives
        // no value instead.
        QCOMPARE(SecretBox::reveal(u"clear"_s).value(), u"clear"_s);
        QVERIFY(!SecretBox::reveal(u"enc1:AAAA"_s));
        QString tampered = sealed;
        // A character well inside the text: the last ones may carry padding bits that decode alike.
        tampered[12] = tampered[12] == u'A' ? u'B' : u'A';
        QVERIFY(!SecretBox::reveal(tampered));
        const QString keyFile = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Rentavo/secret.key"_s;
        QCOMPARE(QFile::permissions(keyFile) & 0x0077, QFileDevice::Permissions());
    }

    void passwordHashes()
    {
        const QString h = PasswordHash::hash(u"8888"_s);
        QVERIFY(PasswordHash::isHash(h));
        QVERIFY(h != PasswordHash::hash(u"8888"_s));   // salted
        QVERIFY(PasswordHash::verify(h, u"8888"_s));
        QVERIFY(!PasswordHash::verify(h, u"8889"_s));
        // An empty password is a password like others: it can be hashed and then verified.
        QVERIFY(PasswordHash::verify(PasswordHash::hash(QString()), QString()));
        // Clear text left in old data is still accepted as it stands.
        QVERIFY(PasswordHash::verify(u"1234"_s, u"1234"_s));
        QVERIFY(!PasswordHash::verify(u"1234"_s, u"1234 "_s));
    }

    void connectionStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("where");     // file or host:port,host:port/database
        QTest::addColumn<QString>("password");
        // The relative file name is resolved against the folder given to Connection::parse, /shop
        // in this test, while the absolute path of the next row stays as it is. That row also
        // shows that keys ignore case and that quotes keep a semicolon inside a value.
        QTest::newRow("windows form") << u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Persist Security Info=False;Jet OLEDB:Database Password=864209753"_s
                                      << true << int(Connection::Engine::Embedded) << u"/shop/data.mdb"_s << u"864209753"_s;
        QTest::newRow("absolute file") << u"provider=SQLCipher;data source=/var/x.db;jet oledb:database password='a;b'"_s
                                       << true << int(Connection::Engine::Embedded) << u"/var/x.db"_s << u"a;b"_s;
        QTest::newRow("server") << u"Provider=PostgreSQL;Password=pw;User ID=shop;Initial Catalog=rent;Data Source=db.local:5433;"_s
                                << true << int(Connection::Engine::Postgres) << u"db.local:5433/rent"_s << u"pw"_s;
        // An address with several colons and no brackets is taken whole, so the port is the
        // default 5432. For the same reason the 2 in fe80::1:2 below belongs to the address; a
        // port after IPv6 needs brackets.
        QTest::newRow("server ipv6") << u"Provider=PostgreSQL;User ID=shop;Initial Catalog=rent;Data Source=::1"_s
                                     << true << int(Connection::Engine::Postgres) << u"::1:5432/rent"_s << QString();
        QTest::newRow("server ipv6 full") << u"Provider=PostgreSQL;Initial Catalog=rent;Data Source=fe80::1:2"_s
                                          << true << int(Connection::Engine::Postgres) << u"fe80::1:2:5432/rent"_s << QString();
        QTest::newRow("server ipv6 port") << u"Provider=PostgreSQL;Initial Catalog=rent;Data Source=[::1]:5433"_s
                                          << true << int(Connection::Engine::Postgres) << u"::1:5433/rent"_s << QString();
        QTest::newRow("server socket port") << u"Provider=PostgreSQL;Initial Catalog=rent;Data Source=/tmp/pg:5441"_s
                                            << true << int(Connection::Engine::Postgres) << u"/tmp/pg:5441/rent"_s << QString();
        // Several servers: a primary and its standby, each with its own port or the Port key's.
        QTest::newRow("server list") << u"Provider=PostgreSQL;Initial Catalog=rent;Data Source=db1:5433,db2:5434"_s
                                     << true << int(Connection::Engine::Postgres) << u"db1:5433,db2:5434/rent"_s << QString();
        // The Port key only fills in for entries without a port of their own: db1, [::1] and ::3
        // get 6000, while db2 keeps 5434 and [fe80::2] keeps 7000. Blanks around the commas are
        // dropped.
        QTest::newRow("server list port key") << u"Provider=PostgreSQL;Initial Catalog=rent;Port=6000;Data Source=db1, db2:5434 ,[::1],[fe80::2]:7000,::3"_s
                                              << true << int(Connection::Engine::Postgres)
                                              << u"db1:6000,db2:5434,::1:6000,fe80::2:7000,::3:6000/rent"_s << QString();
        QTest::newRow("server list sockets") << u"Provider=PostgreSQL;Initial Catalog=rent;Data Source=/run/pg1:5441,10.0.0.2"_s
                                             << true << int(Connection::Engine::Postgres) << u"/run/pg1:5441,10.0.0.2:5432/rent"_s << QString();
        // Text that would reach libpq as something else than a host and a port is refused.
        for (const char *source : {"db1,", ",db1", "db1,,db2", "db1:x", "db1:0", "db1:70000",
                                   "db 1", "db1 port=1", "db1'", "db1\\", "h=1", "[::1", "db1;x", "db\t1"}) {
            // The double quotes carry the whole source into the Data Source value. Without them
            // the semicolon in db1;x would end the value early, and the check on the host text
            // would not be reached.
            QTest::newRow(source) << u"Provider=PostgreSQL;Initial Catalog=rent;Data Source=\""_s + QString::fromLatin1(source) + u'"'
                                  << false << 0 << QString() << QString();
        }
        QTest::newRow("zero") << u"0"_s << false << 0 << QString() << QString();
        QTest::newRow("sql server") << u"Provider=SQLOLEDB.1;Data Source=x"_s << false << 0 << QString() << QString();
        QTest::newRow("no file") << u"Provider=Microsoft.Jet.OLEDB.4.0;"_s << false << 0 << QString() << QString();
    }
    void connectionStrings()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, engine);
        QFETCH(QString, where);
        QFETCH(QString, password);
        const auto t = Connection::parse(text, u"/shop"_s);
        QCOMPARE(t.has_value(), valid);
        // There is nothing to compare for a refused text, and the optional must not be read.
        if (!valid)
            return;
        QCOMPARE(int(t->engine), engine);
        QCOMPARE(t->password, password);
        // The two engines fill different fields: the embedded one a file, the server one a list of
        // servers and a database name.
        if (t->engine == Connection::Engine::Embedded)
            QCOMPARE(t->file, where);
        else
            QCOMPARE(serversText(t->servers) + u'/' + t->database, where);
    }

    void typedServerTextCannotAddKeys()
    {
        // The password holds a separator, a complete key and both kinds of quote. It must come
        // back from the parser as typed, with the host still h, so the writer has to quote it.
        const QString cs = Connection::serverConnectionString(u"h"_s, u"db"_s, u"u"_s, u"x;Data Source=evil;'\""_s);
        const auto t = Connection::parse(cs, QString());
        QVERIFY(t);
        QCOMPARE(serversText(t->servers), u"h:5432"_s);
        QCOMPARE(t->password, u"x;Data Source=evil;'\""_s);
        // One mask for every password, whatever its length; none for no password.
        for (const QString &password : {u"x"_s, u"secret"_s, u"a much longer password"_s}) {
            const QString masked = Connection::maskedServerConnectionString(u"h"_s, u"db"_s, u"u"_s, password);
            QVERIFY(!masked.contains(password));
            QVERIFY2(masked.contains(u"Password=******;"_s), qPrintable(masked));
        }
        QVERIFY(Connection::maskedServerConnectionString(u"h"_s, u"db"_s, u"u"_s, {}).contains(u"Password=;"_s));
        // The servers, database and user reach libpq's conninfo (pg_dump's) as they were typed, and
        // nothing else does.
        const auto listed = Connection::parse(
            Connection::serverConnectionString(u"db1:5433,db2"_s, u"d' b\\"_s, u"u x=1'"_s, u"pw"_s), QString());
        QVERIFY(listed);
        // Hosts and ports are two lists matched by position, so db2, typed without a port, needs
        // its 5432 written out. The password is absent from the map, which means the conninfo must
        // not carry it. With read-write, libpq passes over a server that doesn't accept writes,
        // such as a standby.
        const QMap<QString, QString> expected{{u"host"_s, u"db1,db2"_s}, {u"port"_s, u"5433,5432"_s},
                                              {u"dbname"_s, u"d' b\\"_s}, {u"user"_s, u"u x=1'"_s},
                                              {u"target_session_attrs"_s, u"read-write"_s}};
        QCOMPARE(conninfoPairs(Connection::serverConnInfo(*listed)), expected);
        // A protected password is opened by the parser.
        const auto p = Connection::parse(Connection::withValue(cs, u"Password"_s, SecretBox::protect(u"pw"_s)), QString());
        QCOMPARE(p->password, u"pw"_s);
    }

    // The data file's driver gives SQLite's extended code, the server's its SQLSTATE; a SQLSTATE of
    // digits alone is no code of the data file.
    void databaseErrorKinds_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        using Kind = DatabaseError::Kind;
        // SQLite's extended codes keep the basic code in the low byte: 517 = 2 * 256 + 5 is a form
        // of busy, and 2067 = 8 * 256 + 19 and 1555 = 6 * 256 + 19 are the unique and primary key
        // forms of constraint 19. On the server the class alone isn't enough: 23505 is a duplicate
        // and 23503 is not, and 57014 and 57P01 differ as well.
        const QList<std::pair<const char *, Kind>> cases = {
            // the data file
            {"5", Kind::Busy}, {"517", Kind::Busy}, {"6", Kind::Busy}, {"2067", Kind::Duplicate},
            {"1555", Kind::Duplicate}, {"19", Kind::Other},
            // the server
            {"23505", Kind::Duplicate}, {"57014", Kind::Busy}, {"40001", Kind::Busy}, {"55P03", Kind::Busy},
            {"40P01", Kind::Busy}, {"08006", Kind::ConnectionLost}, {"57P01", Kind::ConnectionLost},
            {"23503", Kind::Other}, {"42601", Kind::Other}};
        for (const auto &[code, kind] : cases)
            QTest::newRow(code) << QString::fromLatin1(code) << int(kind);
    }
    void databaseErrorKinds()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        // The message texts are the same in each row, so only the native code can decide the kind.
        const QSqlError error(u"driver"_s, u"database"_s, QSqlError::StatementError, code);
        QCOMPARE(int(DatabaseError::classify(error)), kind);
    }
};

// Supplies main(), which runs the slots. The moc include after it is needed because a Q_OBJECT
// class declared in a .cpp has its meta-object code nowhere else.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
