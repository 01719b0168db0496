#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

const char *const CodePage = "GB18030";
const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

struct ParsedLine
{
    enum Kind { Other, Header, Setting } kind = Other;
    QString name;    // section or key
    QString value;
};

ParsedLine parseLine(const QString &raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
        return {};
    if (line.startsWith(u'[') && line.endsWith(u']'))
        return {ParsedLine::Header, line.mid(1, line.size() - 2).trimmed(), {}};
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return {};
    return {ParsedLine::Setting, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// The line ending the line closes with: "\r\n", "\n", a lone "\r", or none at the end of the file.
QByteArray endingOf(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    if (line.endsWith('\n') || line.endsWith('\r'))
        return line.right(1);
    return {};
}

// The lines with their own endings. A line ends at a line feed, or at a carriage return that no line
// feed follows (files saved with the old Macintosh line ends). Neither byte is ever part of a
// multi-byte GB18030 or UTF-8 character, so splitting the bytes is safe.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool lineFeed = bytes[i] == '\n';
        const bool loneReturn = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        if (lineFeed || loneReturn) {
            lines.append(bytes.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    load();
}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

QString IniFile::problem() const
{
    if (m_readError.isEmpty() && !exists())
        return u"没有设置文件 "_s + m_path;
    return m_readError;
}

bool IniFile::load()
{
    m_lines.clear();
    m_sections.clear();
    m_readError.clear();
    const QFileInfo info(m_path);
    if (!info.exists())
        return true;
    // A FIFO or device would block the read or never end.
    if (!info.isFile()) {
        m_readError = u"设置文件 %1 不是普通文件，未读取。"_s.arg(m_path);
        return false;
    }
    if (info.size() > MaxFileSize) {
        m_readError = u"设置文件 %1 有 %2 字节，远大于任何设置文件，未读取。"_s.arg(m_path).arg(info.size());
        return false;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_readError = u"无法读取设置文件 %1: %2"_s.arg(m_path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize) {
        m_readError = u"设置文件 %1 远大于任何设置文件，未读取。"_s.arg(m_path);
        return false;
    }
    // A file that begins with the UTF-8 byte-order mark was saved as UTF-8 (as some editors do).
    m_utf8 = bytes.startsWith(Utf8Mark);
    m_lines = splitLines(bytes);
    index();
    return true;
}

void IniFile::index()
{
    m_sections.clear();
    // Each line on its own and without its ending, so that a character cut short at the end of a line
    // reads the same whether or not a line ending follows.
    QStringDecoder decode(m_utf8 ? "UTF-8" : CodePage, QStringConverter::Flag::Stateless);
    Section *current = nullptr;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QByteArrayView raw = m_lines.at(i);
        if (i == 0 && m_utf8)
            raw = raw.sliced(Utf8Mark.size());
        raw.chop(endingOf(m_lines.at(i)).size());
        const ParsedLine line = parseLine(decode(raw));
        if (line.kind == ParsedLine::Header) {
            current = &m_sections[line.name.toCaseFolded()];
            if (current->lastLine < 0)
                current->lastLine = i;
        } else if (line.kind == ParsedLine::Setting && current) {
            // A key given twice: the later line counts, and is the one a write changes.
            current->entries.insert(line.name.toCaseFolded(), {line.value, i});
            current->lastLine = i;
        }
        // Lines that are not key=value inside a section are ignored, and kept.
    }
}

const IniFile::Entry *IniFile::find(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(section.toCaseFolded());
    if (s == m_sections.cend())
        return nullptr;
    const auto e = s->entries.constFind(key.toCaseFolded());
    return e == s->entries.cend() ? nullptr : &*e;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    const Entry *e = find(section, key);
    return e ? e->value : fallback;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    m_lastError.clear();
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        m_lastError = u"设置值不能包含换行。"_s;
        return false;
    }
    const ParsedLine parsedKey = parseLine(key + u"=x"_s);
    if (parsedKey.kind != ParsedLine::Setting || parsedKey.name != key || key.startsWith(u'[') || section.isEmpty()
        || section.trimmed() != section) {
        m_lastError = u"无效的设置名: "_s + section + u'/' + key;
        return false;
    }
    // Take in what others wrote since (another window, another counter) before writing the file anew.
    if (!load()) {
        m_lastError = m_readError;
        return false;
    }
    // Every line ends once written, the file's last one too, with the file's own line ending.
    const QByteArray end = lineEnding();
    if (!m_lines.isEmpty() && endingOf(m_lines.last()).isEmpty())
        m_lines.last() += end;
    const QByteArray text = encoded(key + u'=' + value);
    if (const Entry *e = find(section, key)) {
        m_lines[e->line] = text + endingOf(m_lines.at(e->line));
    } else {
        const QByteArray line = text + end;
        const auto s = m_sections.constFind(section.toCaseFolded());
        if (s != m_sections.cend()) {
            m_lines.insert(s->lastLine + 1, line);
        } else {
            if (!m_lines.isEmpty())
                m_lines.append(end);
            m_lines.append(encoded(u'[' + section + u']') + end);
            m_lines.append(line);
        }
    }
    if (!save()) {
        load();   // what is on disk, not the write that failed
        return false;
    }
    index();
    return true;
}

QByteArray IniFile::encoded(const QString &text) const
{
    QStringEncoder encode(m_utf8 ? "UTF-8" : CodePage);
    return encode(text);
}

// The ending of the file's first line; a new file's lines end as Windows ends them.
QByteArray IniFile::lineEnding() const
{
    for (const QByteArray &line : m_lines) {
        if (const QByteArray end = endingOf(line); !end.isEmpty())
            return end;
    }
    return QByteArrayLiteral("\r\n");
}

bool IniFile::save()
{
    const bool isNew = !exists();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = u"无法写入 %1: %2"_s.arg(m_path, file.errorString());
        return false;
    }
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QByteArray &line : m_lines)
        file.write(line);
    if (!file.commit()) {
        m_lastError = u"无法写入 %1: %2"_s.arg(m_path, file.errorString());
        return false;
    }
    return true;
}
