#include "UserSecretKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace squeezo {

QString UserSecretKey::filePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/Rentavo/secret.key"_s;
}

std::optional<QByteArray> UserSecretKey::loadOrCreate()
{
    const QString path = filePath();
    if (!QFileInfo::exists(path) && !create(path))
        return std::nullopt;
    return read(path);
}

std::optional<QByteArray> UserSecretKey::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = file.read(kSize + 1);
    if (key.size() != kSize)
        return std::nullopt;
    return key;
}

// The key is written under a temporary name and then linked to its real name: link() never
// replaces a file, so when Rentavo makes the key at the same moment, both end up using the first.
bool UserSecretKey::create(const QString &path)
{
    if (sodium_init() < 0 || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QByteArray key(kSize, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    QByteArray tempName = QFile::encodeName(path + u".XXXXXX"_s); // completed by writeNew()
    if (!writeNew(tempName, key))
        return false;
    const bool linked = ::link(tempName.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST;
    ::unlink(tempName.constData());
    return linked;
}

bool UserSecretKey::writeNew(QByteArray &name, const QByteArray &key)
{
    const int fd = ::mkstemp(name.data()); // mode 0600
    if (fd < 0)
        return false;
    const bool written = ::write(fd, key.constData(), key.size()) == key.size() && ::fsync(fd) == 0;
    if (::close(fd) == 0 && written)
        return true;
    ::unlink(name.constData());
    return false;
}

} // namespace squeezo
