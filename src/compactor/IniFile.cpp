#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

using namespace Qt::StringLiterals;

namespace squeezo {

namespace {

const char *const kCodePage = "GBK";

bool isSectionHeader(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

QString sectionName(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder decode(kCodePage);
    m_lines = QString(decode(file.readAll())).split(u'\n');
    for (QString &line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const qsizetype line = findKey(findSection(section), key);
    if (line < 0)
        return std::nullopt;
    const QString &text = m_lines.at(line);
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    qsizetype header = findSection(section);
    if (header < 0) {
        m_lines.append(u"["_s + section + u"]"_s);
        header = m_lines.size() - 1;
    }
    const QString line = key + u"="_s + value;
    const qsizetype existing = findKey(header, key);
    if (existing >= 0)
        m_lines[existing] = line;
    else
        m_lines.insert(sectionEnd(header), line);
}

bool IniFile::saveOwnerOnly() const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Applies to the new file, which replaces the old one on commit.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    QStringEncoder encode(kCodePage);
    const QByteArray bytes = encode(m_lines.join(u"\n"_s) + u"\n"_s);
    return file.write(bytes) == bytes.size() && file.commit();
}

qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (isSectionHeader(m_lines.at(i)) && sectionName(m_lines.at(i)).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype IniFile::findKey(qsizetype header, const QString &key) const
{
    if (header < 0)
        return -1;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QString line = m_lines.at(i).trimmed();
        if (!line.startsWith(u';') && keyOf(line).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype end = header + 1;
    while (end < m_lines.size() && !isSectionHeader(m_lines.at(end)))
        ++end;
    // New keys go after the section's last setting, before blank lines that separate sections.
    while (end > header + 1 && m_lines.at(end - 1).trimmed().isEmpty())
        --end;
    return end;
}

} // namespace squeezo
