#include "SqlLike.h"

using namespace Qt::StringLiterals;

namespace SqlLike {

QString condition(const QString &column)
{
    return column + u" like ? escape '\\'"_s;
}

QString contains(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return u'%' + escaped + u'%';
}

} // namespace SqlLike
