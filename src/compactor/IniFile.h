#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace squeezo {

// A small INI file in the Chinese ANSI code page (GBK, read and written as its superset GB18030).
// Section and key names match without regard to case; comments and every other line go back byte for
// byte when the file is written back.
class IniFile
{
public:
    // No settings file comes near this; a larger one is neither read nor ever written.
    static constexpr qint64 kMaxSize = 1024 * 1024;

    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(QString path);

    std::optional<QString> value(const QString &section, const QString &key) const;
    // False (and nothing changed) for a value or key with a line break, which would add lines.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Writes the whole file at once (a new file replaces the old only when complete), readable and
    // writable by its owner alone. Never writes over a file that could not be read.
    bool saveOwnerOnly() const;

private:
    // Index of the section's header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line inside the section starting after `header`, or -1.
    qsizetype findKey(qsizetype header, const QString &key) const;
    qsizetype sectionEnd(qsizetype header) const;

    QString m_path;
    QStringList m_lines;         // decoded, to look things up
    QList<QByteArray> m_raw;     // as read (without the line feed), to write back
    bool m_unreadable = false;
};

} // namespace squeezo
