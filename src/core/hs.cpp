/*
 * Picks the quote characters for SQL literals by database kind, and turns Chinese titles into
 * pinyin search codes. The free quote functions pass the active session's kind to those in the
 * namespace, which depend on nothing but their argument. For a search code the title is encoded to
 * GBK, cut into byte pairs, and each pair is looked up in a table of code ranges.
 */
#include "hs.h"

#include "core/Session.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace hs {

QString strQuoteFor(const QString &dbKind)
{
    if (dbKind == u"s"_s)
        return u"'"_s;
    if (dbKind == u"a"_s)
        return u"\""_s;
    return {};
}

QString dateQuoteFor(const QString &dbKind)
{
    if (dbKind == u"s"_s)
        return u"'"_s;
    if (dbKind == u"a"_s)
        return u"#"_s;
    return {};
}

} // namespace hs

QString StrQuoteChar()
{
    // Without an active session the kind is empty, which matches neither branch and so gives no
    // quote.
    return hs::strQuoteFor(Session::isActive() ? Session::dbKind() : QString());
}

QString DateQuoteChar()
{
    return hs::dateQuoteFor(Session::isActive() ? Session::dbKind() : QString());
}

namespace {

struct InitialRange
{
    char letter;
    int from;
    int to;
};

// The first-level characters of GB2312 are ordered by pinyin; each range starts at the first
// character read with that initial.
constexpr InitialRange Ranges[] = {
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
};

} // namespace

QChar PinyinInitial(const QByteArray &gbk)
{
    if (gbk.size() < 2)
        return u' ';
    // The casts matter where char is signed: a byte such as 0xC8 would be negative and spoil the
    // code. Bytes C8 FD give 0xC8FD, which lies between 0xC8F6 and 0xCBF9, so the initial is S.
    const int code = (static_cast<unsigned char>(gbk[0]) << 8) | static_cast<unsigned char>(gbk[1]);
    for (const InitialRange &r : Ranges) {
        if (code >= r.from && code <= r.to)
            return QChar::fromLatin1(r.letter);
    }
    return u' ';
}

QString PinyinCode(const QString &title)
{
    QStringEncoder toGbk("GBK");
    const QByteArray gbk = toGbk.encode(title);
    QString code;
    // Five bytes give the pairs at 0 and 2; at 4 the test 5 < 5 ends the loop.
    for (qsizetype at = 0; at + 1 < gbk.size(); at += 2)
        code.append(PinyinInitial(gbk.mid(at, 2)));
    return code;
}
