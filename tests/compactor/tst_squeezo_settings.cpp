// The tool's settings: the default password, kept protected under the user's key as Rentavo keeps
// its passwords.
#include "SqueezoSettings.h"
#include "platform/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

using namespace Qt::StringLiterals;
using squeezo::SqueezoSettings;

namespace {

// permissions() reports the file owner's rights and the running user's rights as separate flags,
// so mode 0600 on one's own file gives all four. The comparison is exact: a single group or other
// bit fails it.
const auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// WriteOnly truncates, so a second call replaces the file. A failed open or a short write gives
// false, which the callers turn into a test failure.
bool writeGbk(const QString &path, const QString &text)
{
    QFile file(path);
    QStringEncoder encode("GBK");
    const QByteArray bytes = encode(text);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file reads as a null string, just like an empty one. The "nothing anywhere" row relies
// on this, since it writes no Squeezo.ini.
QString readGbk(const QString &path)
{
    QFile file(path);
    QStringDecoder decode("GBK");
    return file.open(QIODevice::ReadOnly) ? QString(decode(file.readAll())) : QString();
}

// Raw bytes, for keys and for comparisons where decoding could hide a change.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens an "enc1:" value the way Rentavo does, independently of the tool's own code.
QString openSealed(const QString &stored, const QByteArray &key)
{
    // libsodium reads 32 key bytes without being told the length, so the size is checked first; a
    // missing key file arrives here as an empty array. The bracketed markers make a failed
    // comparison say what went wrong.
    if (!stored.startsWith(u"enc1:"_s) || key.size() != crypto_secretbox_KEYBYTES)
        return u"<not protected>"_s;
    // After the prefix comes base64 of a 24-byte nonce, a 16-byte authentication tag and the
    // encrypted text. "Kasse 7" has 7 bytes, so 47 bytes are sealed, which take 64 base64
    // characters.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(5).toLatin1());
    QByteArray clear(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The nonce is passed separately, so the input starts behind it but still includes the tag. A
    // wrong key or a changed byte fails the tag check and gives a nonzero result.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(clear.data()), bytes + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, bytes,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return u"<cannot open>"_s;
    // The sealed text is UTF-8, although the settings file around it is GBK.
    return QString::fromUtf8(clear);
}

// Where Rentavo keeps the user's key.
QString keyFilePath()
{
    // Read afresh on each call because the tests move these folders. An empty variable counts as
    // unset.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (configHome.isEmpty() ? QDir::homePath() + u"/.config"_s : configHome) + u"/Rentavo/secret.key"_s;
}

// The stored password line of Squeezo.ini, without "Password=".
QString storedPassword(const QString &iniText)
{
    // Sections are not looked at: a clear "Password=keep me" under [Other] is passed over because
    // it lacks "enc1:". Splitting at \n leaves the \r of a CRLF line, which trimmed() removes.
    for (const QString &line : iniText.split(u'\n')) {
        if (line.startsWith(u"Password=enc1:"_s))
            return line.mid(9).trimmed();
    }
    return QString();
}

} // namespace

class TestSqueezoSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void clearTextIsStoredProtected();
    void shippedDefaultIsUsedAndStored_data();
    void shippedDefaultIsUsedAndStored();
    void unreadableProtectedValueGivesTheDefault_data();
    void unreadableProtectedValueGivesTheDefault();
    void keyFileIsMadeOnceWhereRentavoLooks_data();
    void keyFileIsMadeOnceWhereRentavoLooks();
    void otherLinesGoBackByteForByte();
    void hugeSettingsFileIsNeverWritten();

private:
    QString ini() const { return m_program + u"/Squeezo.ini"_s; }
    QString defaults() const { return m_program + u"/defaults.ini"_s; }

    // Replaced before each test row; dropping the old folder deletes its settings and its key, so
    // no row sees another's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QByteArray m_savedConfigHome;
    QByteArray m_savedHome;
};

void TestSqueezoSettings::initTestCase()
{
    // sodium_init() gives 1 when the library was already initialised, so only a negative result is
    // a failure.
    QVERIFY(sodium_init() >= 0);
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    m_savedHome = qgetenv("HOME");
}

void TestSqueezoSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_program = m_dir->filePath(u"program"_s);
    QVERIFY(QDir().mkpath(m_program));
    // Keeps the tests away from the real user's key. The folder is not created here, so each row
    // starts without a key file.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(u"config"_s)));
}

void TestSqueezoSettings::cleanupTestCase()
{
    // A variable that was unset comes back empty, which keyFilePath() treats the same way.
    qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    qputenv("HOME", m_savedHome);
}

void TestSqueezoSettings::clearTextIsStoredProtected()
{
    // The section and key are in lower case with spaces around "=", and another section has its
    // own Password. The default differs from "Kasse 7", so overlooking the user's entry would
    // show.
    QVERIFY(writeGbk(ini(), u"; 压缩工具的设置\r\n[Other]\r\nPassword=keep me\r\n\r\n[squeezo]\r\npassword = Kasse 7\r\nWindow=1\r\n"_s));
    QVERIFY(writeGbk(defaults(), u"[Squeezo]\nPassword=864209753\n"_s));

    QCOMPARE(SqueezoSettings(m_program).password(), u"Kasse 7"_s);

    const QString text = readGbk(ini());
    const QString stored = storedPassword(text);
    const QByteArray key = readBytes(keyFilePath());
    QCOMPARE(openSealed(stored, key), u"Kasse 7"_s);
    // Every other line as it was, its line ending too.
    QCOMPARE(text, u"; 压缩工具的设置\r\n[Other]\r\nPassword=keep me\r\n\r\n[squeezo]\r\nPassword=%1\r\nWindow=1\r\n"_s.arg(stored));
    QCOMPARE(QFileInfo(ini()).permissions(), kOwnerOnly);

    // Sealing again under a fresh nonce would change the bytes, so equality shows that a second
    // reading leaves a protected value alone.
    const QByteArray protectedFile = readBytes(ini());
    QCOMPARE(SqueezoSettings(m_program).password(), u"Kasse 7"_s);
    QCOMPARE(readBytes(ini()), protectedFile);
}

void TestSqueezoSettings::shippedDefaultIsUsedAndStored_data()
{
    QTest::addColumn<QString>("own");      // Squeezo.ini, if any
    QTest::addColumn<QString>("shipped");  // defaults.ini, if any
    QTest::addColumn<QString>("password");
    // DatabasePassword comes first and ends in the same word; picking it by a loose match would
    // give "1".
    const QString shipped = u"[install]\nDatabasePassword=1\n\n[Squeezo]\nPassword=864209753\n"_s;
    QTest::newRow("no settings file") << QString() << shipped << u"864209753"_s;
    QTest::newRow("no password in settings") << u"[Squeezo]\nWindow=1\n"_s << shipped << u"864209753"_s;
    QTest::newRow("nothing anywhere") << QString() << QString() << QString();
}

void TestSqueezoSettings::shippedDefaultIsUsedAndStored()
{
    QFETCH(QString, own);
    QFETCH(QString, shipped);
    QFETCH(QString, password);
    if (!own.isEmpty())
        QVERIFY(writeGbk(ini(), own));
    if (!shipped.isEmpty())
        QVERIFY(writeGbk(defaults(), shipped));

    QCOMPARE(SqueezoSettings(m_program).password(), password);

    const QString stored = storedPassword(readGbk(ini()));
    // With no password to keep, no sealed line may appear, not even one for an empty text.
    if (password.isEmpty()) {
        QCOMPARE(stored, QString());
        return;
    }
    QCOMPARE(openSealed(stored, readBytes(keyFilePath())), password);
    QCOMPARE(QFileInfo(ini()).permissions(), kOwnerOnly);
    // Only the user's own file receives the protected copy; the shipped one must stay unchanged.
    QCOMPARE(readGbk(defaults()), shipped);
}

void TestSqueezoSettings::unreadableProtectedValueGivesTheDefault_data()
{
    QTest::addColumn<QString>("stored");
    // Qt Test calls this before init() runs for the rows. The value is sealed while the variable
    // points to this folder, which is deleted on return, so its key is gone when the rows run.
    QTemporaryDir otherConfig;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherConfig.path()));
    QTest::newRow("made under another key") << SecretBox::protect(u"Kasse 7"_s);
    qputenv("XDG_CONFIG_HOME", configHome);
    // "!" is outside the base64 alphabet. In the next row "AAAA" is valid but decodes to 3 bytes,
    // fewer than the nonce alone needs.
    QTest::newRow("damaged") << u"enc1:AAAA!!"_s;
    QTest::newRow("too short") << u"enc1:AAAA"_s;
}

void TestSqueezoSettings::unreadableProtectedValueGivesTheDefault()
{
    QFETCH(QString, stored);
    QVERIFY(writeGbk(ini(), u"[Squeezo]\nPassword=%1\n"_s.arg(stored)));
    QVERIFY(writeGbk(defaults(), u"[Squeezo]\nPassword=864209753\n"_s));

    QCOMPARE(SqueezoSettings(m_program).password(), u"864209753"_s);
    // The unreadable value must also be replaced on disk, sealed under the current key.
    QCOMPARE(openSealed(storedPassword(readGbk(ini())), readBytes(keyFilePath())), u"864209753"_s);
}

void TestSqueezoSettings::keyFileIsMadeOnceWhereRentavoLooks_data()
{
    QTest::addColumn<QByteArray>("configHome"); // "-" for none; "@" stands for the test folder
    QTest::addColumn<QString>("expected");     // below the test folder
    QTest::newRow("XDG_CONFIG_HOME set") << "@/xdg"_ba << u"xdg/Rentavo/secret.key"_s;
    QTest::newRow("XDG_CONFIG_HOME empty") << ""_ba << u"home/.config/Rentavo/secret.key"_s;
    QTest::newRow("XDG_CONFIG_HOME unset") << "-"_ba << u"home/.config/Rentavo/secret.key"_s;
}

void TestSqueezoSettings::keyFileIsMadeOnceWhereRentavoLooks()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    const QByteArray base = QFile::encodeName(m_dir->path());
    // QDir::homePath() follows HOME, so the fallback lands in the test folder too. It stays
    // changed until cleanupTestCase().
    qputenv("HOME", base + "/home");
    if (configHome == "-")
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome.replace('@', base));
    const QString path = m_dir->filePath(expected);
    QVERIFY(writeGbk(ini(), u"[Squeezo]\nPassword=Kasse 7\n"_s));

    QCOMPARE(SqueezoSettings(m_program).password(), u"Kasse 7"_s);

    const QByteArray key = readBytes(path);
    QCOMPARE(key.size(), 32);
    QCOMPARE(openSealed(storedPassword(readGbk(ini())), key), u"Kasse 7"_s);
    QCOMPARE(QFileInfo(path).permissions(), kOwnerOnly);
    // Hidden files are listed as well, so a leftover temporary file beside the key would fail
    // this.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{u"secret.key"_s});
    // A new clear password forces another sealing while a key exists. Making a new key then would
    // leave values sealed earlier unreadable.
    QVERIFY(writeGbk(ini(), u"[Squeezo]\nPassword=Kasse 8\n"_s));
    QCOMPARE(SqueezoSettings(m_program).password(), u"Kasse 8"_s);
    QCOMPARE(readBytes(path), key);
}

// Protecting the password rewrites its own line only: bytes that are not GBK elsewhere stay as they were.
void TestSqueezoSettings::otherLinesGoBackByteForByte()
{
    // These bytes would not survive decoding and encoding again, and the line endings are mixed,
    // so normalising either would show.
    const QByteArray other = "[Shop]\r\nName=\xff\xfe\x80 \xe4\xb9\xa6\r\n; \x81\x30 note\n";
    QFile file(ini());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(other + "[Squeezo]\r\nPassword=Kasse 7\r\n");
    // Closing flushes the buffer, so the tool finds the whole file on disk.
    file.close();
    QCOMPARE(SqueezoSettings(m_program).password(), u"Kasse 7"_s);
    const QByteArray after = readBytes(ini());
    QVERIFY(after.startsWith(other + "[Squeezo]\r\nPassword=enc1:"));
    QVERIFY(after.endsWith("\r\n"));
}

// A file far larger than any settings file is not read, and never written over.
void TestSqueezoSettings::hugeSettingsFileIsNeverWritten()
{
    QFile file(ini());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 419430 repeats of 5 bytes make 2097150; with the 29 bytes in front the file is 27 bytes over
    // 2 MiB. The clear password stands at the start, where even a partial reading would meet it.
    file.write("[Squeezo]\r\nPassword=Kasse 7\r\n" + QByteArray("x=y\r\n").repeated(2 * 1024 * 1024 / 5));
    file.close();
    const QByteArray before = readBytes(ini());
    // The returned password is left open; only the file's bytes matter here.
    SqueezoSettings(m_program).password();
    QCOMPARE(readBytes(ini()), before);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestSqueezoSettings)
#include "tst_squeezo_settings.moc"
