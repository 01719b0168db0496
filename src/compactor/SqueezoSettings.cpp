#include "SqueezoSettings.h"

#include "platform/IniFile.h"
#include "platform/SecretBox.h"
#include "platform/ShopFolder.h"

#include <QDir>
#include <QFile>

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
    if (const std::optional<QString> own = ownPassword())
        return *own;
    const QString shipped = IniFile(ShopFolder::defaultsFile(m_folder)).value(kSection, kPasswordKey);
    if (!shipped.isEmpty())
        storeProtected(shipped);
    return shipped;
}

// The password from Squeezo.ini; clear text there is protected on the way. A protected value that
// cannot be revealed (the user's key was replaced) counts as missing.
std::optional<QString> SqueezoSettings::ownPassword() const
{
    const IniFile settings(settingsPath());
    if (!settings.contains(kSection, kPasswordKey))
        return std::nullopt;
    const QString stored = settings.value(kSection, kPasswordKey);
    if (SecretBox::isProtected(stored))
        return SecretBox::reveal(stored);
    storeProtected(stored);
    return stored;
}

// Without a key to be had, or when the program's folder is not writable, the value is still used,
// only not stored. The file holds a password: its owner alone reads it.
void SqueezoSettings::storeProtected(const QString &password) const
{
    const QString sealed = SecretBox::protect(password);
    if (sealed.isEmpty())
        return;
    QDir().mkpath(m_folder);
    IniFile settings(settingsPath());
    if (settings.setValue(kSection, kPasswordKey, sealed))
        QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SqueezoSettings::settingsPath() const
{
    return m_folder + u"/Squeezo.ini"_s;
}

} // namespace squeezo
