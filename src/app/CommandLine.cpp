/*
 * Carries out the program's tasks that need no window: creating a database, set-up, backup,
 * restore, import, data check and password hashing. runCommandLine looks at the first argument and
 * hands the rest to one function, whose result becomes the exit code. Backup, restore and check
 * take the connection from the installation's de.ini and then part ways by engine, embedded file
 * or PostgreSQL server. Passwords are read from standard input and are never accepted as
 * arguments. Messages go to the streams passed in, results to one and failures to the other.
 */
#include "CommandLine.h"

#include "app/ImportCommand.h"
#include "core/ConnectFailure.h"
#include "core/DataBackup.h"
#include "core/Installation.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/ShopAudit.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "platform/DataFileCheck.h"
#include "platform/IniFile.h"
#include "platform/PartFile.h"
#include "platform/PasswordHash.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString Usage = u"用法: Rentavo [--setup | --create-database 文件"
                        " | --create-database --server \"不含密码的连接字符串\" < 密码"
                        " | --create-database --server < 连接字符串 | --hash-password < 密码"
                        " | --backup [文件夹] | --restore 备份文件 | --check"
                        " | --import members|rental|sales 文件]"_s;
const QString PasswordKey = u"Password"_s;

int usageError(QTextStream &err, const QString &why)
{
    err << why << u'\n' << Usage << u'\n';
    // 2 stands for a command that could not be carried out as given, apart from 1, which report()
    // returns for a task that was tried and failed.
    return 2;
}

// Text and exit code follow the same flag: success goes to out with 0, failure to err with 1.
// Scripts can therefore rely on either.
int report(QTextStream &out, QTextStream &err, bool ok, const QString &text)
{
    (ok ? out : err) << text << u'\n';
    return ok ? 0 : 1;
}

// The server's connection string: the whole of it from standard input, or the one given with its
// password from standard input. A password on the command line is refused: every user sees the
// arguments of every process.
std::optional<QString> serverConnection(const QStringList &args, QTextStream &in, QTextStream &err)
{
    // args still begins with --server, so a size of 1 means that no connection string was given.
    if (args.size() == 1)
        return in.readLine().trimmed();
    if (!Connection::valueOf(args[1], PasswordKey).isEmpty()) {
        err << u"密码不能写在命令行上（其他用户能看到进程的参数）。请去掉连接字符串中的 Password，"
               "从标准输入给出密码，或从标准输入给出整个连接字符串。"_s
            << u'\n';
        return std::nullopt;
    }
    // This line is not trimmed, unlike a whole connection string, because spaces at either end may
    // belong to the password.
    return Connection::withValue(args[1], PasswordKey, in.readLine());
}

int createDatabase(const QStringList &args, const QString &installFolder, QTextStream &in, QTextStream &out,
                   QTextStream &err)
{
    const Installation::Settings settings = Installation::read(IniFile(installFolder + u"/de.ini"_s));
    QString error;
    if ((args.size() == 1 || args.size() == 2) && args[0] == u"--server"_s) {
        const auto connection = serverConnection(args, in, err);
        // The refusal has already been explained on err, so only the code is returned.
        if (!connection)
            return 2;
        const bool ok = Installation::createServerDatabase(*connection, settings, &error);
        return report(out, err, ok, ok ? u"已在服务器上建立数据表。"_s : u"建立失败: "_s + error);
    }
    // A name beginning with "--" is taken for a mistyped option and ends in the usage error
    // instead of becoming a data file of that name.
    if (args.size() == 1 && !args[0].startsWith(u"--"_s)) {
        const bool ok = Installation::createDataFile(args[0], settings, &error);
        return report(out, err, ok, ok ? u"已建立数据文件 "_s + args[0] : u"建立失败: "_s + error);
    }
    return usageError(err, u"--create-database 需要一个文件名，或 --server 和一个连接字符串。"_s);
}

// The connection of the installation as the login window makes it; nothing, with error saying why,
// when the settings file is missing or could not be read, or holds no usable connection.
std::optional<Connection::Target> installedTarget(const IniFile &deIni, const QString &installFolder, QString *error)
{
    *error = deIni.problem();
    // The file's own problem is looked at first; otherwise an unreadable de.ini would look like
    // one with empty settings and the message would name the wrong cause.
    if (!error->isEmpty())
        return std::nullopt;
    // Without an abc entry the default "a" applies, so csAccess is read and the data file is used.
    const bool server = deIni.value(u"part1"_s, u"abc"_s, u"a"_s) == u"s"_s;
    const QString cs = deIni.value(u"part1"_s, server ? u"csSql"_s : u"csAccess"_s);
    return Connection::parse(cs, installFolder, error);
}

// A nightly dump never hangs until morning: pg_dump waits at most this long for a table another
// session has locked, and is stopped when it runs longer than the second limit.
constexpr int DumpLockWaitSeconds = 30;
constexpr int DumpLimitMinutes = 60;

// Why pg_dump failed, in Chinese where it is one of the limits above.
QString dumpFailure(QProcess &dump)
{
    // A process still running here means that the wait in dumpServer timed out. It is killed and
    // waited for, so that it no longer writes when the caller removes the part file.
    if (dump.state() != QProcess::NotRunning) {
        dump.kill();
        dump.waitForFinished();
        return u"pg_dump 在 %1 分钟内没有完成，已停止。"_s.arg(DumpLimitMinutes);
    }
    const QString said = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
    // This recognises the server's English wording; a message in another language falls through to
    // the last line and is shown as pg_dump wrote it.
    if (said.contains(u"lock timeout"_s))
        return u"有数据表被另一个程序锁住超过 %1 秒，pg_dump 已停止，请稍后再备份。"_s.arg(DumpLockWaitSeconds);
    // Only the first line is kept, so the report stays a single line.
    return said.section(u'\n', 0, 0);
}

// The dump is written readable by its owner only from its first byte, under a part name until pg_dump
// has ended well.
int dumpServer(const Connection::Target &server, const QString &folder, QTextStream &out, QTextStream &err)
{
    const QString pgDump = QStandardPaths::findExecutable(u"pg_dump"_s);
    if (pgDump.isEmpty())
        return report(out, err, false, u"没有安装 pg_dump，无法备份服务器上的数据。"_s);
    QString error;
    if (!DataBackup::makeFolder(folder, &error))
        return report(out, err, false, u"备份失败: "_s + error);
    // Part files of earlier, interrupted dumps go first, before this run creates its own.
    PartFile::removeLeftovers(folder);
    // Year first and seconds last, so sorting by name is sorting by time.
    const QString file = folder + u"/rentavo-"_s + Clock::now().toString(u"yyyyMMdd-HHmmss"_s) + u".dump"_s;
    const QString part = PartFile::nameFor(file);
    // The file is created here and not by pg_dump, which then writes into a file that already has
    // its restricted access.
    if (!PartFile::create(part))
        return report(out, err, false, u"备份失败: 无法建立文件 "_s + part);
    QProcess dump;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // pg_dump reads the password from this variable, which keeps it out of the argument list that
    // other users can see.
    environment.insert(u"PGPASSWORD"_s, server.password);
    dump.setProcessEnvironment(environment);
    dump.start(pgDump, QStringList{u"--lock-wait-timeout=%1s"_s.arg(DumpLockWaitSeconds)}
                           + DataBackup::pgDumpArguments(server, part));
    // 60 minutes are 60 * 60 * 1000 = 3600000 ms. The exit code is looked at only after a normal
    // end, since it means nothing after a crash.
    const bool dumped = dump.waitForFinished(DumpLimitMinutes * 60 * 1000) && dump.exitStatus() == QProcess::NormalExit
                        && dump.exitCode() == 0;
    // This must come before the part file is removed, because dumpFailure also stops a dump that
    // is still running. After a good dump the only steps left to fail are the two below, hence the
    // other text.
    const QString why = dumped ? u"无法写入 "_s + file : dumpFailure(dump);
    // The contents are synced before the file gets its final name, so that name does not appear on
    // a dump that pg_dump left incomplete.
    const bool ok = dumped && PartFile::sync(part) && PartFile::publish(part, file);
    if (!ok)
        QFile::remove(part);
    return report(out, err, ok, ok ? u"已备份到 "_s + file : u"备份失败: "_s + why);
}

int backup(const QStringList &args, const QString &installFolder, QTextStream &out, QTextStream &err)
{
    if (args.size() > 1)
        return usageError(err, u"--backup 最多需要一个文件夹。"_s);
    const IniFile deIni(installFolder + u"/de.ini"_s);
    QString error;
    const auto target = installedTarget(deIni, installFolder, &error);
    if (!target)
        return report(out, err, false, u"无法读取连接设置: "_s + error);
    DataBackup::Place place = DataBackup::Place::of(deIni);
    // An argument replaces just the folder; whatever else de.ini says about backups still applies.
    // A relative path counts from the current directory.
    if (!args.isEmpty())
        place.folder = QDir(args[0]).absolutePath();
    if (target->engine == Connection::Engine::Postgres)
        return dumpServer(*target, place.folder, out, err);
    const DataBackup::Result result =
        DataBackup::backUp(target->file, target->password.toUtf8(), place, DataBackup::Kind::ByHand);
    if (!result.ok)
        return report(out, err, false, u"备份失败: "_s + result.error);
    // A backup that worked may still carry notices; they follow on lines of their own and leave
    // the exit code at 0.
    return report(out, err, true, (QStringList{u"已备份到 "_s + result.file} + DataBackup::notices(result)).join(u'\n'));
}

int restore(const QStringList &args, const QString &installFolder, QTextStream &out, QTextStream &err)
{
    if (args.size() != 1)
        return usageError(err, u"--restore 需要一个备份文件。"_s);
    const IniFile deIni(installFolder + u"/de.ini"_s);
    QString error;
    const auto target = installedTarget(deIni, installFolder, &error);
    if (!target)
        return report(out, err, false, u"无法读取连接设置: "_s + error);
    // Only the embedded data file is restored here. A server is refused before anything is
    // touched.
    if (target->engine == Connection::Engine::Postgres)
        return report(out, err, false, u"数据在 PostgreSQL 服务器上，请用 pg_restore 恢复。"_s);
    // The path is made absolute from the current directory, while the message repeats it as it was
    // typed.
    const DataBackup::Result result = DataBackup::restore(target->file, target->password.toUtf8(),
                                                          QDir(args[0]).absolutePath(), DataBackup::Place::of(deIni));
    return report(out, err, result.ok, result.ok ? u"已恢复数据: "_s + args[0] : u"恢复失败: "_s + result.error);
}

// The findings one a line, faults first; 0 when nothing fails to add up, 1 when something does.
int printAudit(const ShopAudit::Report &report, QTextStream &out)
{
    out << u"数据检查: "_s << ShopAudit::summary(report) << u"。\n"_s;
    for (const ShopAudit::Finding &f : ShopAudit::faultsFirst(report))
        out << u'[' << ShopAudit::kindName(f.kind) << u"] "_s << f.table << u' ' << f.row << u"："_s << f.text << u'\n';
    // Findings that are not faults are printed too, but the code depends on clean() alone.
    return report.clean() ? 0 : 1;
}

// The checks of 数据检查 on the installation's database, on a connection of their own.
int check(const QStringList &args, const QString &installFolder, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty())
        return usageError(err, u"--check 不需要参数。"_s);
    QString error;
    const auto target = installedTarget(IniFile(installFolder + u"/de.ini"_s), installFolder, &error);
    if (!target) {
        err << u"无法读取连接设置: "_s << error << u'\n';
        return 2;
    }
    if (target->engine == Connection::Engine::Embedded) {
        // The file itself is checked first, and the schema check, which needs the password, runs
        // only when that found nothing. Both come before the connection is opened.
        QString problem = DataFileCheck::problem(target->file);
        if (problem.isEmpty())
            problem = SchemaUpgrade::dataFileProblem(target->file, target->password.toUtf8());
        if (!problem.isEmpty()) {
            err << u"数据文件不能使用: "_s << problem << u'\n';
            return 2;
        }
    }
    const QString name = u"Rentavo-check"_s;
    // Declared outside the block, so that the result outlives the connection it was read through.
    ShopAudit::Report report;
    {
        // The windows' limits: a table locked elsewhere or a server that stops answering ends the check.
        const auto db =
            Connection::open(*target, name, {false, Session::ConnectTimeoutSeconds, Session::ServerLimits}, &error);
        if (!db) {
            err << u"无法连接数据库: "_s << ConnectFailure::reason(target->engine, error) << u'\n';
            return 2;
        }
        // An embedded file has had its schema check above, so only a server is checked here, where
        // the open connection is available.
        const QString problem = target->engine == Connection::Engine::Postgres
                                    ? SchemaUpgrade::serverDatabaseProblem(*db, target->database)
                                    : QString();
        if (!problem.isEmpty()) {
            err << u"数据库不能使用: "_s << problem << u'\n';
            return 2;
        }
        report = ShopAudit::run(*db);
    }
    Connection::close(name);
    // An audit that could not run gives 2, which keeps 1 for data that was read and does not add
    // up.
    if (!report.ran()) {
        err << ShopAudit::summary(report) << u'\n';
        return 2;
    }
    return printAudit(report, out);
}

} // namespace

std::optional<int> runCommandLine(const QStringList &arguments, const QString &installFolder,
                                  QTextStream &out, QTextStream &err)
{
    // This form reads the process's standard input; the other takes the stream as a parameter, so
    // input can come from elsewhere.
    QTextStream in(stdin);
    return runCommandLine(arguments, installFolder, in, out, err);
}

std::optional<int> runCommandLine(const QStringList &arguments, const QString &installFolder, QTextStream &in,
                                  QTextStream &out, QTextStream &err)
{
    // The first argument is the program's own name.
    const QStringList args = arguments.mid(1);
    // No value means that no command was given and the caller should go on as usual; an exit code
    // means that the program is done.
    if (args.isEmpty())
        return std::nullopt;
    if (args[0] == u"--create-database"_s)
        return createDatabase(args.mid(1), installFolder, in, out, err);
    // With further arguments the condition fails and the call ends in the usage error at the
    // bottom, as it does for --hash-password.
    if (args[0] == u"--setup"_s && args.size() == 1) {
        QString text;
        const bool ok = Installation::setUp(installFolder, &text);
        return report(out, err, ok, text.trimmed().isEmpty() ? u"安装已就绪。"_s : text.trimmed());
    }
    if (args[0] == u"--backup"_s)
        return backup(args.mid(1), installFolder, out, err);
    if (args[0] == u"--restore"_s)
        return restore(args.mid(1), installFolder, out, err);
    if (args[0] == u"--import"_s)
        return runImportCommand(args.mid(1), installFolder, out, err);
    if (args[0] == u"--check"_s)
        return check(args.mid(1), installFolder, out, err);
    if (args[0] == u"--hash-password"_s && args.size() == 1) {
        // The password comes on standard input, never on the command line where others could see it.
        const QString hash = PasswordHash::hash(in.readLine());
        // An empty hash is the sign of failure, so it is reported on err with 1 and never printed
        // as a result.
        return report(out, err, !hash.isEmpty(), hash.isEmpty() ? u"无法生成密码散列"_s : hash);
    }
    return usageError(err, u"无法识别的参数: "_s + args.join(u' '));
}
