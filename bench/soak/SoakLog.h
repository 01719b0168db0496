#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What a counter of the soak run writes down, and what the checker reads back. Before each booking a
// counter writes what it is about to book (its token, the rows it must leave, what it changes); after
// it, whether the booking said it was done. Every row a booking writes carries its token in a text
// column, so the checker finds each booking's rows whole, in part, or not at all.
namespace SoakLog {

// Rows that carry the token in that column: `count` of them when the booking is there.
struct Rows
{
    QString table;
    QString column;
    int count = 0;
    bool tokenInside = false;   // the column holds more text around the token
};

// A change relative to what was stored at the start: of a card's balance (ten-thousandths) and
// points, of a goods row's stock, of an item's rental count, of the income or expenditure total.
struct Change
{
    enum class Of { Balance, Points, Stock, TimesLent, Income, Expense };
    Of of;
    QString key;   // card number, goods id or barcode; empty for the totals
    qint64 amount = 0;
};

struct Intent
{
    QString token;
    QString kind;
    QList<Rows> rows;
    QList<Change> changes;
    // The order number the rows must share (rental and sale), in this column of this table.
    QString numberTable, numberColumn;
};

enum class Outcome { InFlight, Done, Failed };

struct Entry
{
    Intent intent;
    Outcome outcome = Outcome::InFlight;
    qint64 orderNumber = 0;   // as the booking gave it back, for a Done rental or sale
    double milliseconds = 0;  // the booking's call
    qint64 doneAt = 0;        // when it was reported done, in milliseconds since the epoch
};

QString intentLine(const Intent &intent);
QString doneLine(const QString &token, qint64 orderNumber, double milliseconds, qint64 doneAt);
// The counter's number in a token ("s3.2.17": counter 3, started the second time, its 17th booking).
int counterOf(const QString &token);
QString failedLine(const QString &token, const QString &why);

// Every entry of one log file, in order; the last one may still be in flight (its counter was killed).
QList<Entry> read(const QString &file);
// True when the file's last entry is in flight: the counter was inside a booking.
bool endsInFlight(const QString &file);

} // namespace SoakLog
