#pragma once

#include <QString>

class QSqlError;

// What kind of trouble a database error is, on either engine, and a text an operator can read.
namespace DatabaseError {

enum class Kind {
    Busy,           // another connection holds the lock past the wait, or a statement ran past its limit
    ConnectionLost, // the server went away (a restart, a dead link)
    Duplicate,      // a row with the same unique key is already there
    Other,
};

// The error of a failed statement (one that failed with no error recorded counts as a lost link).
Kind classify(const QSqlError &error);

// A Chinese sentence for the kinds above; for any other error a Chinese lead and the database's text.
QString describe(const QSqlError &error);

} // namespace DatabaseError
