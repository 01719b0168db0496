// The settings file: any bytes read without harm; a write of one key changes that key alone. Every
// other key reads back as before, every other line stays byte for byte, and the written value reads
// back (trimmed, as all values are).
// Input: file bytes, 0, section, 0, key, 0, value.
#include "FuzzInput.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString scratchFile()
{
    const QString folder = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
    return folder + u"/rentavo-fuzz-ini-"_s + QString::number(::getpid()) + u".ini"_s;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

// The lines of a settings file, each with its ending: CR LF, LF, or a CR that no LF follows.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        line += bytes[i];
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            lines.append(line);
            line.clear();
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

bool ends(const QByteArray &line)
{
    return line.endsWith('\n') || line.endsWith('\r');
}

// Every key=value the reader sees, by section and key as it reads them back through value().
struct Seen
{
    QString section, key;
};

QList<Seen> keysOf(const QByteArray &bytes)
{
    QList<Seen> seen;
    const bool utf8 = bytes.startsWith(Utf8Mark);
    QStringDecoder decode(utf8 ? "UTF-8" : "GB18030", QStringConverter::Flag::Stateless);
    QString section;
    bool inSection = false;
    for (QByteArray raw : linesOf(utf8 ? bytes.sliced(Utf8Mark.size()) : bytes)) {
        while (ends(raw))
            raw.chop(1);
        const QString line = QString(decode(raw)).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            inSection = true;
        } else if (inSection && !line.startsWith(u';') && !line.startsWith(u'#') && line.indexOf(u'=') > 0) {
            seen.append({section, line.left(line.indexOf(u'=')).trimmed()});
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = scratchFile();
    FuzzInput input(data, size);
    const QByteArray file = input.nextBytes();
    const QString section = input.nextText();
    const QString key = input.nextText();
    const QString value = input.nextText();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(file);
    }
    IniFile before(path);
    IniFile ini(path);
    if (!ini.setValue(section, key, value)) {
        if (readAll(path) != file)
            std::abort();   // a refused write leaves the file alone
        return 0;
    }
    const QByteArray after = readAll(path);
    IniFile reread(path);
    if (reread.value(section, key, u"<none>"_s) != value.trimmed())
        std::abort();
    for (const Seen &s : keysOf(file)) {
        const bool same = s.section.compare(section, Qt::CaseInsensitive) == 0
            && s.key.compare(key, Qt::CaseInsensitive) == 0;
        if (!same && reread.value(s.section, s.key, u"<none>"_s) != before.value(s.section, s.key, u"<none>"_s))
            std::abort();
    }
    // The old lines are all still there, in order and byte for byte, apart from the one line that
    // changed; at most a separating blank line, a section header and the key's line are new. (A write
    // ends the file's last line, if it had no line ending, as the file's first line ends.)
    QList<QByteArray> oldLines = linesOf(file);
    if (!oldLines.isEmpty() && !ends(oldLines.last())) {
        QByteArray end = QByteArrayLiteral("\r\n");
        for (const QByteArray &line : std::as_const(oldLines)) {
            if (ends(line)) {
                end = line.endsWith("\r\n") ? QByteArrayLiteral("\r\n") : line.right(1);
                break;
            }
        }
        oldLines.last() += end;
    }
    const QList<QByteArray> newLines = linesOf(after);
    qsizetype prefix = 0;
    while (prefix < oldLines.size() && prefix < newLines.size() && oldLines[prefix] == newLines[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix
           && oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix])
        ++suffix;
    if (oldLines.size() - prefix - suffix > 1 || newLines.size() - prefix - suffix > 3)
        std::abort();
    return 0;
}
