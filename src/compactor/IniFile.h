#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace squeezo {

// A small INI file in the Chinese ANSI code page (GBK). Section and key names match without regard
// to case; comments and every other line are kept as they were when the file is written back.
class IniFile
{
public:
    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(QString path);

    std::optional<QString> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    // Writes the whole file at once (a new file replaces the old only when complete), readable and
    // writable by its owner alone.
    bool saveOwnerOnly() const;

private:
    // Index of the section's header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line inside the section starting after `header`, or -1.
    qsizetype findKey(qsizetype header, const QString &key) const;
    qsizetype sectionEnd(qsizetype header) const;

    QString m_path;
    QStringList m_lines;
};

} // namespace squeezo
