#pragma once

#include <QString>
#include <optional>

// Protects short secrets (passwords kept in settings files) for the current user: libsodium's
// secret-box under a per-user key in $XDG_CONFIG_HOME/Rentavo/secret.key (mode 0600, made on first use).
// A protected value reads "enc1:" followed by base64 of nonce and box; anything else is clear text.
namespace SecretBox {

bool isProtected(const QString &value);
// The protected form of a clear text; an empty text on failure (no key file could be made or read),
// with error saying why. The key file is made so that a key already there always wins.
QString protect(const QString &clearText, QString *error = nullptr);
// The clear text of a protected value, or the value itself when it is clear text.
// Nothing when a protected value cannot be opened (another user's key, damaged text).
std::optional<QString> reveal(const QString &value);

} // namespace SecretBox
