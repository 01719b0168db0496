#pragma once

#include <QString>

// Salted one-way password hashes (Argon2id, libsodium's string form "$argon2id$...").
namespace PasswordHash {

QString hash(const QString &password);
bool isHash(const QString &stored);
// True when the typed password matches the stored value: a hash, or clear text left in old data.
bool verify(const QString &stored, const QString &typed);

} // namespace PasswordHash
