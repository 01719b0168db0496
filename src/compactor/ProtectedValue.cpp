/*
 * Turns a setting's text into one printable encrypted string and back, using libsodium's
 * secret-key box. protect() lays out nonce, authentication tag and ciphertext in one buffer, and
 * reveal() takes the same layout apart. Both need the same 32-byte key.
 */
#include "ProtectedValue.h"

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace squeezo {

namespace {

const auto kPrefix = u"enc1:"_s;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

void initSodium()
{
    // Repeated calls are fine: once the library is initialised this returns 1, and only a negative
    // result means failure.
    if (sodium_init() < 0)
        qFatal("libsodium cannot be initialised");
}

} // namespace

bool ProtectedValue::isProtected(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

QString ProtectedValue::protect(const QString &clear, const QByteArray &key)
{
    Q_ASSERT(key.size() == crypto_secretbox_KEYBYTES);
    initSodium();
    const QByteArray message = clear.toUtf8();
    // An 8-byte message needs 24 + 16 + 8 = 48 bytes, which become 64 base64 characters after the
    // prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    // A fresh nonce for each call; repeating one under the same key would break the secrecy.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes(sealed) + crypto_secretbox_NONCEBYTES, bytes(message), message.size(), bytes(sealed),
                          bytes(key));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> ProtectedValue::reveal(const QString &stored, const QByteArray &key)
{
    Q_ASSERT(key.size() == crypto_secretbox_KEYBYTES);
    initSodium();
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The length check keeps the message size below from going negative; exactly 40 bytes hold an
    // empty text.
    if (!decoded || !isProtected(stored) || sealed.size() < overhead)
        return std::nullopt;
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(bytes(message), bytes(sealed) + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, bytes(sealed), bytes(key)) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

} // namespace squeezo
