#include "SqlLike.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace SqlLike {

QString folded(const QString &column, Connection::Engine engine)
{
    // SQLite's lower() changes ASCII letters only; on the server the C collation makes it do the same.
    if (engine == Connection::Engine::Postgres)
        return u"lower("_s + column + u" collate \"C\")"_s;
    return u"lower("_s + column + u')';
}

QString condition(const QString &column, Connection::Engine engine)
{
    // The data file's `like` itself leaves ASCII case aside, at no cost per row (the driver sets it so).
    const QString compared = engine == Connection::Engine::Postgres ? folded(column, engine) : column;
    return compared + u" like ? escape '\\'"_s;
}

QString condition(const QString &column, const QSqlDatabase &db)
{
    return condition(column, Connection::engineOf(db));
}

QString filledCondition(const QString &column, const QSqlDatabase &db)
{
    return condition(column, db) + u" and "_s + column + u" <> ''"_s;
}

QString equals(const QString &column, Connection::Engine engine)
{
    return folded(column, engine) + u" = ?"_s;
}

QString equals(const QString &column, const QSqlDatabase &db)
{
    return equals(column, Connection::engineOf(db));
}

QString contains(const QString &text)
{
    const QString lower = foldCase(text);
    QString escaped;
    escaped.reserve(lower.size() + 2);
    for (const QChar c : lower) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return u'%' + escaped + u'%';
}

QString foldCase(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

} // namespace SqlLike
