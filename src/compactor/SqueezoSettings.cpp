#include "SqueezoSettings.h"

#include "IniFile.h"
#include "ProtectedValue.h"
#include "UserSecretKey.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace squeezo {

namespace {

const auto kSection = u"Squeezo"_s;
const auto kPasswordKey = u"Password"_s;

} // namespace

SqueezoSettings::SqueezoSettings(QString folder)
    : m_folder(std::move(folder))
{
}

QString SqueezoSettings::password() const
{
    const std::optional<QByteArray> key = UserSecretKey::loadOrCreate();
    if (const std::optional<QString> own = ownPassword(key))
        return *own;
    const QString shipped = shippedPassword().value_or(QString());
    if (key && !shipped.isEmpty())
        storeProtected(shipped, *key);
    return shipped;
}

// The password from Squeezo.ini; clear text there is protected on the way. A protected value that
// cannot be revealed (the user's key was replaced) counts as missing.
std::optional<QString> SqueezoSettings::ownPassword(const std::optional<QByteArray> &key) const
{
    const std::optional<QString> stored = IniFile(settingsPath()).value(kSection, kPasswordKey);
    if (!stored)
        return std::nullopt;
    if (ProtectedValue::isProtected(*stored))
        return key ? ProtectedValue::reveal(*stored, *key) : std::nullopt;
    if (key)
        storeProtected(*stored, *key);
    return stored;
}

std::optional<QString> SqueezoSettings::shippedPassword() const
{
    return IniFile(m_folder + u"/defaults.ini"_s).value(kSection, kPasswordKey);
}

// The program's folder may not be writable; the value is still used, only not stored.
void SqueezoSettings::storeProtected(const QString &password, const QByteArray &key) const
{
    IniFile settings(settingsPath());
    settings.setValue(kSection, kPasswordKey, ProtectedValue::protect(password, key));
    settings.saveOwnerOnly();
}

QString SqueezoSettings::settingsPath() const
{
    return m_folder + u"/Squeezo.ini"_s;
}

} // namespace squeezo
