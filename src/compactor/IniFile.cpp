#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

using namespace Qt::StringLiterals;

namespace squeezo {

namespace {

const char *const kCodePage = "GB18030";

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
    const QFileInfo info(m_path);
    if (!info.exists())
        return;
    // A FIFO would block the read; a huge file is no settings file.
    m_unreadable = true;
    QFile file(m_path);
    if (!info.isFile() || info.size() > kMaxSize || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(kMaxSize + 1);
    if (bytes.size() > kMaxSize)
        return;
    m_unreadable = false;
    // A line feed is never part of a multi-byte character, so the bytes split safely.
    m_raw = bytes.split('\n');
    if (!m_raw.isEmpty() && m_raw.last().isEmpty())
        m_raw.removeLast();
    // Each line on its own and without its ending, so that a character cut short at the end of a line
    // reads the same whether or not a line ending follows.
    QStringDecoder decode(kCodePage, QStringConverter::Flag::Stateless);
    for (const QByteArray &raw : m_raw)
        m_lines.append(decode(raw.endsWith('\r') ? raw.chopped(1) : raw));
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const qsizetype line = findKey(findSection(section), key);
    if (line < 0)
        return std::nullopt;
    const QString &text = m_lines.at(line);
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    for (const QString &text : {section, key, value}) {
        if (text.contains(u'\n') || text.contains(u'\r'))
            return false;
    }
    QStringEncoder encode(kCodePage);
    qsizetype header = findSection(section);
    if (header < 0) {
        m_lines.append(u"["_s + section + u"]"_s);
        m_raw.append(encode(m_lines.last()));
        header = m_lines.size() - 1;
    }
    const QString line = key + u"="_s + value;
    const qsizetype existing = findKey(header, key);
    if (existing >= 0) {
        m_lines[existing] = line;
        m_raw[existing] = encode(line) + (m_raw.at(existing).endsWith('\r') ? "\r" : "");
    } else {
        const qsizetype at = sectionEnd(header);
        m_lines.insert(at, line);
        m_raw.insert(at, encode(line));
    }
    return true;
}

bool IniFile::saveOwnerOnly() const
{
    if (m_unreadable)
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Applies to the new file, which replaces the old one on commit.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = m_raw.isEmpty() ? QByteArray() : m_raw.join('\n') + '\n';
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
