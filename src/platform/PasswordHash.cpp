/*
 * Makes and checks password hashes with libsodium, whose hash text carries its own salt and costs,
 * so verify() needs nothing but that text and the typed password.
 */
#include "PasswordHash.h"

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

// Costs chosen so that one check takes well under 0.1 s on a shop's counter machine.
constexpr unsigned long long OpsLimit = 2;
constexpr size_t MemLimit = 16u * 1024u * 1024u;

} // namespace

namespace PasswordHash {

QString hash(const QString &password)
{
    // Repeated calls are fine: 1 means already initialised, and only a negative result is a
    // failure.
    if (sodium_init() < 0)
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), OpsLimit, MemLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(u"$argon2"_s);
}

bool verify(const QString &stored, const QString &typed)
{
    if (!isHash(stored))
        return stored == typed;
    if (sodium_init() < 0)
        return false;
    const QByteArray hashText = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    // The costs are read from the stored text, so changing OpsLimit or MemLimit leaves older
    // hashes verifiable.
    return crypto_pwhash_str_verify(hashText.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}

} // namespace PasswordHash
