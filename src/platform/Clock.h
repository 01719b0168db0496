#pragma once

#include <QDateTime>
#include <QVariant>
#include <functional>

// The one place the program reads the current time, so that tests can set it, and the form every
// moment has when it is handed to the database: the counter's local time in whole seconds.
namespace Clock {

QDateTime now();
// The moment in local time with its fraction of a second dropped.
QDateTime wholeSeconds(const QDateTime &moment);
// A value as it is bound to a statement: a moment as wholeSeconds(), anything else as it is. The data
// file drops a fraction of a second and PostgreSQL rounds it, which could move 23:59:59.6 to the next day.
QVariant boundValue(const QVariant &value);
// Midnight at the start of the day of the moment.
QDateTime midnight(const QDate &day);
// The seconds from one moment to the other as the clock face counts them, so that a day is 24 hours
// also across a change of summer time.
qint64 secondsOnTheFace(const QDateTime &from, const QDateTime &to);

// Test hook: while set, now() returns what the source gives (made whole seconds); empty restores the clock.
void setSource(std::function<QDateTime()> source);

} // namespace Clock
