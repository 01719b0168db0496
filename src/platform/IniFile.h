#pragma once

#include <QList>
#include <QString>

// An INI file in the GBK code page. Section and key names match without regard to case; every
// write is saved at once and atomically, and a file this class creates is readable by its owner only.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }
    bool exists() const;

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &section, const QString &key) const;
    // Sets the value and writes the file at once, keeping what others wrote meanwhile; false when
    // the file could not be written.
    bool setValue(const QString &section, const QString &key, const QString &value);

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; QList<Entry> entries; };

    void load();
    bool save() const;
    const Entry *find(const QString &section, const QString &key) const;
    Section &sectionFor(const QString &name);

    QString m_path;
    QList<Section> m_sections;
};
