/*
 * Turns a text into a prefixed base64 string and back, with libsodium's secret-box. Both
 * directions fetch the key from the user's key file on each call; nothing is cached. Only
 * protecting may create that file, and it then reads the key back from disk instead of using the
 * bytes it generated. Failures come back as an empty result; protecting can also hand out a
 * message, while revealing drops it.
 */
#include "SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <stdlib.h>
#include <unistd.h>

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

// Writes a fresh key under a temporary name, then link()s it to its real name. link() never replaces a
// file, so when two programs make the key at the same moment both end up with the first one.
bool createKeyFile(const QString &path, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = u"无法建立文件夹 "_s + QFileInfo(path).absolutePath();
        return false;
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    // The temporary file sits in the key's own folder because link() cannot cross file systems.
    QByteArray temp = QFile::encodeName(path + u".XXXXXX"_s);
    const int fd = ::mkstemp(temp.data());   // mode 0600
    if (fd < 0) {
        *error = u"无法写入密钥文件 %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A short write counts as failure, and fsync() puts the bytes on disk before the real name
    // appears, so that name never shows a half-written key.
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    sodium_memzero(key.data(), size_t(key.size()));
    const bool closed = ::close(fd) == 0;
    // EEXIST counts as success: another program's key is in place, and userKey() reads that one.
    const bool linked = written && closed
        && (::link(temp.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
    // Saved here because unlink() may overwrite errno.
    const int linkError = errno;
    ::unlink(temp.constData());
    if (!linked)
        *error = u"无法写入密钥文件 %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(linkError)));
    return linked;
}

std::optional<QByteArray> userKey(bool createIfMissing, QString *error)
{
    const QString path = keyFilePath();
    if (!QFile::exists(path)) {
        if (!createIfMissing) {
            *error = u"没有本用户的密钥文件 "_s + path;
            return std::nullopt;
        }
        if (!createKeyFile(path, error))
            return std::nullopt;
    }
    // Read back what is there: another program's key, if it was first.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"无法读取密钥文件 %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    // Asks for one byte more than a key so that an overlong file shows: with 32-byte keys, a
    // longer file yields 33 bytes and is refused just as a short one is.
    const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES) {
        *error = u"密钥文件 %1 已损坏"_s.arg(path);
        return std::nullopt;
    }
    return key;
}

} // namespace

namespace SecretBox {

bool isProtected(const QString &value)
{
    return value.startsWith(Prefix);
}

QString protect(const QString &clearText, QString *error)
{
    QString why;
    if (sodium_init() < 0) {
        if (error)
            *error = u"无法初始化加密库"_s;
        return {};
    }
    const auto key = userKey(true, &why);
    if (!key) {
        if (error)
            *error = why;
        return {};
    }
    const QByteArray message = clearText.toUtf8();
    // Layout is nonce, then MAC and ciphertext. A 10-byte message takes 24 + 16 + 10 = 50 bytes,
    // which become 68 base64 characters after the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under one key, so each call draws a new one; the same text therefore
    // gives a different result each time.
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
    QString why;
    // No key is created here, since a fresh one could not open a value sealed earlier.
    const auto key = userKey(false, &why);
    if (!key)
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(value.mid(Prefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Below 40 bytes there is no room for nonce and MAC, and the message size computed next would
    // be negative. Exactly 40 is a sealed empty text.
    if (sealed.size() < overhead)
        return std::nullopt;
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The MAC is checked as part of opening, so a wrong key or altered bytes give a non-zero
    // result, not garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char *>(key->constData()))
        != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

} // namespace SecretBox
