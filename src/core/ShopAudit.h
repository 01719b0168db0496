#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// 数据检查: what the stored data can tell on its own about whether the shop's books add up. It
// writes nothing, and reads everything in one snapshot, so a shop that goes on working meanwhile is
// seen as it was at one moment.
namespace ShopAudit {

enum class Kind {
    ItemOutWithoutRecord,  // 出租库 marks an item out, and no open record of that renter has it
    RecordOpenItemBack,    // an open record whose item is back, gone, or out to someone else
    ItemOutTwice,          // one item on more than one open record
    DuplicateOrderNumber,  // one rental or sales order number on two different orders
    CounterBehind,         // 系统信息 would hand out a number that is used already
    StockMismatch,         // 库存 differs from stock-in, sales and returns
    StockNotChecked,       // a note, no fault: the goods row's stock cannot be worked out
    NegativeStock,
    NegativeBalance,       // 卡内金额 or 会员积分 below zero
    NotANumber,            // an amount, quantity or order number that holds no number
    WalkInCardNumber,      // a member card numbered "散客", the walk-in customer's mark
};

struct Finding
{
    Kind kind;
    QString table;
    QString row;    // the row to look at, by its key: "条形码 R001", "出租单号 17", "id 5"
    QString text;   // what does not add up
};

struct Report
{
    QList<Finding> findings;
    QString failure;   // why the checks could not run to their end; empty when they did

    bool ran() const { return failure.isEmpty(); }
    // Ran, and found nothing that does not add up (notes aside).
    bool clean() const;
};

// Rows listed per check at most: one more finding of the check's kind says that there are more.
inline constexpr int MaxRowsPerCheck = 1000;

// How a kind is titled in the window and on the command line.
QString kindName(Kind kind);
// False for the notes, which say what could not be checked.
bool isFault(Kind kind);
// The findings as they are shown: what does not add up first, then the notes, each in the order found.
QList<Finding> faultsFirst(const Report &report);
// The outcome in a few words: "没有发现问题", "发现 3 处问题；另有 2 处库存无法核对", or why it did not run.
QString summary(const Report &report);

// Called before each check, and once more at the end, with the checks done and their number.
using Progress = std::function<void(int done, int total)>;

// Runs every check on the connection. Opens no transaction of its own for writing; the connection
// must have none open.
Report run(const QSqlDatabase &db, const Progress &progress = {});

} // namespace ShopAudit
