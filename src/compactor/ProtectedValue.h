#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace squeezo {

// A setting's value as stored on disk, protected the way Rentavo protects its passwords:
// "enc1:" + base64(24-byte nonce || crypto_secretbox_easy(value)) under the per-user key.
// A value without the prefix is clear text.
class ProtectedValue
{
public:
    static bool isProtected(const QString &stored);
    static QString protect(const QString &clear, const QByteArray &key);
    // The clear value, or nothing when the stored form is damaged or was made with another key.
    static std::optional<QString> reveal(const QString &stored, const QByteArray &key);
};

} // namespace squeezo
