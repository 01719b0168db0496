#pragma once

#include "SoakLog.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Compares the shop after a soak run with what its counters wrote down, and with itself.
namespace SoakCheck {

// What the shop held before the counters started, for the changes to be counted from.
struct Start
{
    QHash<QString, qint64> balance, points, stock, timesLent;
    qint64 income = 0, expense = 0;
};

Start snapshot();

struct Report
{
    int bookingsDone = 0;
    int inFlightFound = 0;     // bookings of killed counters that were committed before the kill
    int doneMissing = 0;       // reported done, not stored
    int storedTwice = 0;       // one booking's rows there twice or more
    int failedButStored = 0;   // reported failed (the answer to its commit was lost), stored all the same
    QList<double> milliseconds; // of every booking reported done
    QStringList anomalies;
};

Report check(const Start &start, const QList<SoakLog::Entry> &entries);

} // namespace SoakCheck
