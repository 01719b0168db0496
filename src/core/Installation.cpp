/*
 * Reads the passwords of an installation and sets up a shop's folder or an empty server database.
 * setUp() works in a fixed order: the folder, de.ini, then the data file named by the connection
 * string it reads back from de.ini. Both ways of making a database end in createIn(), which opens
 * a connection of its own, has the schema created and closes the connection again.
 */
#include "Installation.h"

#include "core/Schema.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"
#include "platform/PasswordHash.h"
#include "platform/SecretBox.h"
#include "platform/ShopFolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"install"_s;
const QString CreationConnection = u"rentavo-create"_s;

// A value in de.ini wins over the one in the defaults. A value that cannot be revealed comes back
// empty, just like a missing one, so callers test for empty.
QString installValue(const IniFile &deIni, const IniFile &defaults, const QString &key)
{
    const QString value = deIni.value(Section, key, defaults.value(Section, key));
    return SecretBox::reveal(value).value_or(QString());
}

bool createIn(const Connection::Target &target, const Installation::Settings &settings, bool createFile,
              QString *error)
{
    // Kept outside the block below, whose end releases both handles on the connection; Qt wants no
    // QSqlDatabase copies left when a connection is removed.
    bool ok = false;
    {
        const auto db = Connection::open(target, CreationConnection, {createFile, 10}, error);
        if (!db)
            return false;
        // A copy shares the connection of the original; it is made because db is const and
        // Schema::create() gets a handle it may change.
        QSqlDatabase handle = *db;
        ok = Schema::create(handle, {PasswordHash::hash(settings.defaultAdminPassword)}, error);
    }
    Connection::close(CreationConnection);
    return ok;
}

// The shop's texts of a new installation: a title, the rest empty until the shop fills them in
// (missing keys would read as "0" in the status bar and the About box).
bool writeShopTexts(IniFile &deIni)
{
    // From the first failed write on, the && chain skips the rest, and the caller reports the
    // failure.
    bool written = deIni.setValue(u"part1"_s, u"softname"_s, QString::fromUtf16(Installation::ProductTitle));
    for (const QString &key : {u"tel"_s, u"Company"_s, u"Web"_s, u"Email"_s, u"addr"_s})
        written = written && deIni.setValue(u"part1"_s, key, QString());
    return written;
}

} // namespace

namespace Installation {

Settings read(const IniFile &deIni)
{
    // The defaults are looked for from the folder of de.ini, not from the current directory of the
    // program.
    const IniFile defaults(ShopFolder::defaultsFile(QFileInfo(deIni.path()).absolutePath()));
    Settings s;
    s.databasePassword = installValue(deIni, defaults, u"DatabasePassword"_s);
    s.defaultAdminPassword = installValue(deIni, defaults, u"DefaultAdminPassword"_s);
    s.initialMemberPassword = installValue(deIni, defaults, u"InitialMemberPassword"_s);
    s.dataInitPasswordHash = installValue(deIni, defaults, u"DataInitPasswordHash"_s);
    return s;
}

bool createDataFile(const QString &file, const Settings &settings, QString *error)
{
    if (QFileInfo::exists(file)) {
        if (error)
            *error = u"文件已经存在，不会覆盖: "_s + file;
        return false;
    }
    // Checked before any connection is opened, so a missing password leaves no file behind.
    if (settings.databasePassword.isEmpty()) {
        if (error)
            *error = u"安装设置中没有数据库密码 (de.ini 或 defaults.ini 的 [install] DatabasePassword)"_s;
        return false;
    }
    Connection::Target target;
    // Only the file and the password are set; the engine stays at the default of
    // Connection::Target.
    target.file = QFileInfo(file).absoluteFilePath();
    target.password = settings.databasePassword;
    return createIn(target, settings, true, error);
}

bool createServerDatabase(const QString &connectionString, const Settings &settings, QString *error)
{
    const auto target = Connection::parse(connectionString, QDir::currentPath(), error);
    if (!target)
        return false;
    // The string may parse well and still name a data file, which this function must not touch.
    if (target->engine != Connection::Engine::Postgres) {
        if (error)
            *error = u"连接字符串没有指定 PostgreSQL 数据库"_s;
        return false;
    }
    return createIn(*target, settings, false, error);
}

bool setUp(const QString &folder, QString *report)
{
    if (!QDir().mkpath(folder)) {
        *report = u"无法建立文件夹 "_s + folder;
        return false;
    }
    IniFile deIni(folder + u"/de.ini"_s);
    // Remembered before anything is written, because the writes below create the file; the answer
    // also decides the result further down.
    const bool freshIni = !deIni.exists();
    if (freshIni) {
        // de.ini does not exist yet, so these values all come from the defaults.
        const Settings defaults = read(deIni);
        QString why;
        const QString password = SecretBox::protect(defaults.databasePassword, &why);
        const QString adminPassword = SecretBox::protect(defaults.defaultAdminPassword, &why);
        const QString memberPassword = SecretBox::protect(defaults.initialMemberPassword, &why);
        // An empty result counts as a failure to protect, and nothing has been written to de.ini
        // by then.
        if (password.isEmpty() || adminPassword.isEmpty() || memberPassword.isEmpty()) {
            *report = u"无法加密保存密码: "_s + why;
            return false;
        }
        // The same protected password goes into the connection string and into the install
        // section. The hash is copied as it was read.
        const bool written =
            writeShopTexts(deIni)
            && deIni.setValue(u"part1"_s, u"abc"_s, u"a"_s)
            && deIni.setValue(u"part1"_s, u"csAccess"_s,
                              u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;"
                              "Persist Security Info=False;Jet OLEDB:Database Password="_s + password)
            && deIni.setValue(Section, u"DatabasePassword"_s, password)
            && deIni.setValue(Section, u"DefaultAdminPassword"_s, adminPassword)
            && deIni.setValue(Section, u"InitialMemberPassword"_s, memberPassword)
            && deIni.setValue(Section, u"DataInitPasswordHash"_s, defaults.dataInitPasswordHash);
        if (!written) {
            *report = deIni.lastError();
            return false;
        }
        *report += u"已建立 "_s + deIni.path() + u'\n';
    }
    QString error;
    // Read back from de.ini, so a file just written and one the shop already had take the same
    // path from here on.
    const auto target = Connection::parse(deIni.value(u"part1"_s, u"csAccess"_s), folder, &error);
    if (!target || target->engine != Connection::Engine::Embedded) {
        // A shop's own de.ini (a server installation, say) is left as it is.
        *report += u"de.ini 中的 csAccess 无效，未建立数据文件"_s;
        return !freshIni;
    }
    // An existing data file is left alone and counts as success, so setUp() can be run again on a
    // finished folder.
    if (QFileInfo::exists(target->file))
        return true;
    Settings settings = read(deIni);
    // The password in the connection string wins over the one in the install section: the new file
    // must open with the string that is used to connect later.
    settings.databasePassword = target->password;
    if (!createDataFile(target->file, settings, &error)) {
        *report += error;
        return false;
    }
    *report += u"已建立数据文件 "_s + target->file + u'\n';
    return true;
}

} // namespace Installation
