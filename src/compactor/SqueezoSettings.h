#pragma once

#include <QString>

#include <optional>

namespace squeezo {

// The tool's settings: Squeezo.ini in the shop's folder (ShopFolder), section [Squeezo]. What is
// missing there comes from the shipped defaults.ini, beside it or else where the package put it. The password is kept protected; a clear-text value
// that is read is written back to Squeezo.ini in protected form.
class SqueezoSettings
{
public:
    explicit SqueezoSettings(QString folder);

    // The default database password ("" when neither file has one).
    QString password() const;

private:
    std::optional<QString> ownPassword() const;
    void storeProtected(const QString &password) const;
    QString settingsPath() const;

    QString m_folder;
};

} // namespace squeezo
