#pragma once

#include "platform/Connection.h"

#include <QString>

class QSqlDatabase;

// Searches that compare a typed text with a column without regard to ASCII case (A-Z against a-z,
// every other character as it is), the same on both engines. Like-patterns take %, _ and \ as
// themselves.
namespace SqlLike {

// The column with its ASCII letters in lower case. An index made over this very expression serves
// equals().
QString folded(const QString &column, Connection::Engine engine);
// "column like ? escape '\'", the column folded where the engine's `like` heeds case; to bind with
// contains().
QString condition(const QString &column, Connection::Engine engine);
QString condition(const QString &column, const QSqlDatabase &db);
// condition() for the search of a list: an empty text lists the rows that have a value in the column,
// and a column left empty counts as no value, whether it holds NULL or an empty text.
QString filledCondition(const QString &column, const QSqlDatabase &db);
// "folded(column) = ?", to bind with foldCase().
QString equals(const QString &column, Connection::Engine engine);
QString equals(const QString &column, const QSqlDatabase &db);
// The pattern for condition() that finds the text anywhere in the column.
QString contains(const QString &text);
// The text with its ASCII letters in lower case, as folded() makes a column.
QString foldCase(const QString &text);

} // namespace SqlLike
