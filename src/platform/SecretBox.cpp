#include "SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

const QString Prefix = u"enc1:"_s;

QString keyFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/Rentavo/secret.key"_s;
}

bool createKeyFile(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key);
    sodium_memzero(key.data(), size_t(key.size()));
    return file.commit();
}

std::optional<QByteArray> userKey(bool createIfMissing)
{
    const QString path = keyFilePath();
    if (!QFile::exists(path) && !(createIfMissing && createKeyFile(path)))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = file.readAll();
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

} // namespace

namespace SecretBox {

bool isProtected(const QString &value)
{
    return value.startsWith(Prefix);
}

QString protect(const QString &clearText)
{
    if (sodium_init() < 0)
        return {};
    const auto key = userKey(true);
    if (!key)
        return {};
    const QByteArray message = clearText.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key->constData()));
    return Prefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> reveal(const QString &value)
{
    if (!isProtected(value))
        return value;
    if (sodium_init() < 0)
        return std::nullopt;
    const auto key = userKey(false);
    if (!key)
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(value.mid(Prefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < overhead)
        return std::nullopt;
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char *>(key->constData()))
        != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

} // namespace SecretBox
