#include "CommandLine.h"

#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"
#include "platform/PasswordHash.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString Usage = u"用法: Rentavo [--setup | --create-database 文件"
                        " | --create-database --server \"不含密码的连接字符串\" < 密码"
                        " | --create-database --server < 连接字符串 | --hash-password < 密码]"_s;
const QString PasswordKey = u"Password"_s;

int usageError(QTextStream &err, const QString &why)
{
    err << why << u'\n' << Usage << u'\n';
    return 2;
}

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
    if (args.size() == 1)
        return in.readLine().trimmed();
    if (!Connection::valueOf(args[1], PasswordKey).isEmpty()) {
        err << u"密码不能写在命令行上（其他用户能看到进程的参数）。请去掉连接字符串中的 Password，"
               "从标准输入给出密码，或从标准输入给出整个连接字符串。"_s
            << u'\n';
        return std::nullopt;
    }
    return Connection::withValue(args[1], PasswordKey, in.readLine());
}

int createDatabase(const QStringList &args, const QString &installFolder, QTextStream &in, QTextStream &out,
                   QTextStream &err)
{
    const Installation::Settings settings = Installation::read(IniFile(installFolder + u"/de.ini"_s));
    QString error;
    if ((args.size() == 1 || args.size() == 2) && args[0] == u"--server"_s) {
        const auto connection = serverConnection(args, in, err);
        if (!connection)
            return 2;
        const bool ok = Installation::createServerDatabase(*connection, settings, &error);
        return report(out, err, ok, ok ? u"已在服务器上建立数据表。"_s : u"建立失败: "_s + error);
    }
    if (args.size() == 1 && !args[0].startsWith(u"--"_s)) {
        const bool ok = Installation::createDataFile(args[0], settings, &error);
        return report(out, err, ok, ok ? u"已建立数据文件 "_s + args[0] : u"建立失败: "_s + error);
    }
    return usageError(err, u"--create-database 需要一个文件名，或 --server 和一个连接字符串。"_s);
}

} // namespace

std::optional<int> runCommandLine(const QStringList &arguments, const QString &installFolder,
                                  QTextStream &out, QTextStream &err)
{
    QTextStream in(stdin);
    return runCommandLine(arguments, installFolder, in, out, err);
}

std::optional<int> runCommandLine(const QStringList &arguments, const QString &installFolder, QTextStream &in,
                                  QTextStream &out, QTextStream &err)
{
    const QStringList args = arguments.mid(1);
    if (args.isEmpty())
        return std::nullopt;
    if (args[0] == u"--create-database"_s)
        return createDatabase(args.mid(1), installFolder, in, out, err);
    if (args[0] == u"--setup"_s && args.size() == 1) {
        QString text;
        const bool ok = Installation::setUp(installFolder, &text);
        return report(out, err, ok, text.trimmed().isEmpty() ? u"安装已就绪。"_s : text.trimmed());
    }
    if (args[0] == u"--hash-password"_s && args.size() == 1) {
        // The password comes on standard input, never on the command line where others could see it.
        const QString hash = PasswordHash::hash(in.readLine());
        return report(out, err, !hash.isEmpty(), hash.isEmpty() ? u"无法生成密码散列"_s : hash);
    }
    return usageError(err, u"无法识别的参数: "_s + args.join(u' '));
}
