#include "DataFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {


// Writable for this user, and meant to be written at all: a file or folder with no write permission
// for anyone is read-only even for the administrator, whose writes the permission check lets through.
bool writable(const QByteArray &path, const struct stat &st)
{
    return ::access(path.constData(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

} // namespace

namespace DataFileCheck {

QString problem(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return u"数据文件 %1 不存在。"_s.arg(file);
    if (!S_ISREG(st.st_mode))
        return u"%1 不是普通文件，不能作为数据文件。"_s.arg(file);
    if (st.st_size == 0)
        return u"数据文件 %1 是空文件，不是本软件的数据文件。"_s.arg(file);
    if (!writable(path, st))
        return u"数据文件 %1 是只读的，请让当前用户可以写入它。"_s.arg(file);
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray folderPath = QFile::encodeName(folder);
    struct stat folderSt {};
    if (::stat(folderPath.constData(), &folderSt) != 0 || !writable(folderPath, folderSt))
        return u"数据文件所在的文件夹 %1 是只读的，请让当前用户可以写入它。"_s.arg(folder);
    return {};
}

} // namespace DataFileCheck
