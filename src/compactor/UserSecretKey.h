#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace squeezo {

// The per-user key that protects passwords in settings files, shared with Rentavo:
// $XDG_CONFIG_HOME/Rentavo/secret.key (~/.config/Rentavo/secret.key without that variable),
// 32 random bytes, readable by its owner alone.
class UserSecretKey
{
public:
    static constexpr qsizetype kSize = 32;

    static QString filePath();
    // Reads the key, making a new one first when there is none. Nothing if it cannot be had.
    static std::optional<QByteArray> loadOrCreate();

private:
    static std::optional<QByteArray> read(const QString &path);
    static bool create(const QString &path);
    // Fills in the "XXXXXX" of `name` with the name it made.
    static bool writeNew(QByteArray &name, const QByteArray &key);
};

} // namespace squeezo
