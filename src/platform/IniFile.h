#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// An INI file in the GBK code page (read and written as GB18030, its superset, so that every
// character can be stored and an old GBK file reads the same); a file that begins with the UTF-8
// byte-order mark is read and written as UTF-8. Lines may end in CR LF, LF or a lone CR. Section and
// key names match without regard to case; every write is saved at once and atomically, and a file
// this class creates is readable by its owner only. A write changes only the line of the key it
// sets: every other line goes back to the file byte for byte, whatever its encoding, and new lines
// end as the file's lines do.
class IniFile
{
public:
    // No settings file comes near this; a larger one is refused rather than read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }
    bool exists() const;
    // Why the file could not be read (too large, not a regular file); empty when it was read or does
    // not exist yet.
    const QString &readError() const { return m_readError; }
    // Why the settings cannot be used at all: readError(), or that the file does not exist; empty
    // when it was read.
    QString problem() const;

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &section, const QString &key) const;
    // Sets the value and writes the file at once, keeping what others wrote meanwhile. False, with
    // lastError() saying why, when the file could not be read or written, or when the key or value
    // holds a line break (which would add keys of its own).
    bool setValue(const QString &section, const QString &key, const QString &value);
    const QString &lastError() const { return m_lastError; }

private:
    struct Entry { QString value; qsizetype line; };
    struct Section { qsizetype lastLine = -1; QHash<QString, Entry> entries; };

    bool load();
    void index();
    bool save();
    QByteArray encoded(const QString &text) const;
    QByteArray lineEnding() const;
    const Entry *find(const QString &section, const QString &key) const;

    QString m_path;
    QList<QByteArray> m_lines;               // as read, each with its own line ending
    QHash<QString, Section> m_sections;      // by lower-case name
    bool m_utf8 = false;                     // the file begins with the UTF-8 byte-order mark
    QString m_readError;
    QString m_lastError;
};
