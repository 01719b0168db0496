#pragma once

#include <QString>

// Searches that find a typed text anywhere in a column, the same on both engines: the text is bound as
// a pattern in which %, _ and \ stand for themselves.
namespace SqlLike {

// "column like ? escape '\'", to bind with contains().
QString condition(const QString &column);
// The pattern for condition() that finds the text anywhere in the column.
QString contains(const QString &text);

} // namespace SqlLike
