#pragma once

#include "platform/TableFile.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The rules of bringing in a shop's existing lists (members, rental goods, sales goods) from a table
// file: which columns each list fills, how the file's titles are matched to them, and which rows are
// refused and why. No database here: what the shop already holds is handed in.
namespace Import {

enum class Kind { Members, RentalGoods, SalesGoods };

enum class ValueType {
    Text,
    Money,
    Integer,
    Date,
    Sex,       // 男 or 女; 男 when empty
    Status,    // 正常 or 停用; 正常 when empty
};

struct Column
{
    QString name;          // the table's column
    ValueType type = ValueType::Text;
    bool required = false;
    QStringList aliases;   // other titles a spreadsheet gives it
};

const QList<Kind> &kinds();
// "会员", "出租商品", "销售商品".
QString kindName(Kind kind);
// members, rental, sales (the command line's words).
std::optional<Kind> kindOfWord(const QString &word);
QString tableOf(Kind kind);
// The columns the import fills, the key (会员卡号 or 条形码) first.
const QList<Column> &columnsOf(Kind kind);

// For each column of the kind, the index of the file's title that fills it, or -1: a title equal to
// the column's name or one of its aliases, blanks and case left aside.
QList<int> matchTitles(Kind kind, const QStringList &titles);

// What the shop holds already: the keys in use and the type names a row may name.
struct Known
{
    QSet<QString> keys;
    QSet<QString> types;
};

// One row of the file checked: its values, one per column, ready to store (what the file leaves empty
// takes the value the entry windows give: no money, 男, 正常, the day of the import, ...), or why it
// is refused.
struct CheckedRow
{
    int line = 0;
    QVariantList values;
    QString refusal;   // empty: accepted
    bool accepted() const { return refusal.isEmpty(); }
};

// Checks every row against the match: a required value missing, a value with a control character, an
// amount that is none or below zero, a whole number or a date that is none, a sex or state that is not
// one of its words, an unknown type (members and rental goods) or the walk-in type for a member, a
// key in use in the shop or on an earlier row of the file, the walk-in card number as a member's.
// Lines are the file's row numbers.
QList<CheckedRow> check(Kind kind, const QList<TableFile::Row> &rows, const QList<int> &lines,
                        const QList<int> &match, const Known &known, const QDate &today);

// A date as spreadsheets and people write it: 2024-03-05, 2024/3/5, 2024.3.5, 20240305 (a time of
// day after it is ignored), or a workbook's serial day number.
std::optional<QDate> dateOf(const QString &text);

} // namespace Import
