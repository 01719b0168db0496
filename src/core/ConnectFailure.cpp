/*
 * Turns a driver's connection error into a sentence for the shop by looking for known fragments in
 * its text. The engine picks the list of fragments, the first entry found decides, and a text with
 * none of them gets a general sentence.
 */
#include "ConnectFailure.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

struct Known
{
    const char16_t *found;   // part of the driver's text
    const char16_t *reason;
};

// Case is ignored and list order is priority: a text holding both "timeout expired" and
// "Connection refused" yields the timeout reason, as that entry stands earlier.
QString firstKnown(const QString &text, std::initializer_list<Known> known, const QString &otherwise)
{
    for (const Known &k : known) {
        if (text.contains(QString::fromUtf16(k.found), Qt::CaseInsensitive))
            return QString::fromUtf16(k.reason);
    }
    return otherwise;
}

} // namespace

namespace ConnectFailure {

QString reason(Connection::Engine engine, const QString &driverText)
{
    // These fragments must stay in step with the wording of the embedded driver's errors; a
    // reworded error falls through to the general sentence.
    if (engine == Connection::Engine::Embedded) {
        return firstKnown(driverText,
                          {{u"数据库密码不对", u"数据库密码不对，或该文件不是本软件的数据文件。"},
                           {u"正在被压缩", u"数据文件正在被压缩，请压缩完成后再启动。"},
                           {u"正忙", u"数据文件正被其他程序使用，请稍后再启动。"},
                           {u"不存在", u"数据文件不存在。"},
                           {u"没有数据库密码", u"连接设置中没有数据库密码。"}},
                          u"无法打开数据文件。"_s);
    }
    // The opening quote in role " and database " ties the match to a quoted name following the
    // word.
    return firstKnown(driverText,
                      {{u"read-only", u"服务器只能读取，不能写入（备用服务器）：连接设置中的服务器都不是主服务器。"},
                       {u"timeout expired", u"服务器在规定时间内没有应答（服务器没有开启，或被防火墙挡住）。"},
                       {u"Connection refused", u"服务器拒绝连接（数据库服务没有运行，或端口不对）。"},
                       {u"password authentication failed", u"服务器不接受这个用户名和密码。"},
                       {u"no password supplied", u"服务器要求密码，连接设置中没有密码。"},
                       {u"role \"", u"服务器上没有这个用户。"},
                       {u"database \"", u"服务器上没有这个数据库。"},
                       {u"could not translate host name", u"找不到这个服务器名。"},
                       {u"No such file or directory", u"找不到这个服务器。"},
                       {u"Network is unreachable", u"网络不通，无法到达服务器。"},
                       {u"No route to host", u"网络不通，无法到达服务器。"},
                       {u"too many", u"服务器的连接数已满，请稍后再启动。"}},
                      u"服务器没有接受连接。"_s);
}

} // namespace ConnectFailure
