/*
 * Describes the window of rental records for RecordWindow and adds one command, 撤销归还. undoReturn()
 * goes through the permission, the current row, a first check on the data shown, the question and
 * the booking, and stops at the first of them that fails. The limit in days is read from the
 * settings for each attempt.
 */
#include "RentDetailUt.h"

#include "bookings/UndoReturnBooking.h"
#include "core/Session.h"
#include "core/ShopRecords.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/Messages.h"
#include "rental/DeskList.h"

#include <QAction>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

RecordWindowSetup rentalRecords()
{
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"出租记录"_s;
    s.table = u"出租记录"_s;
    s.keyField = u"id"_s;
    s.boxes = {{u"出租单号"_s, u"出租单号"_s}, {u"条形码"_s, u"条形码"_s}, {u"商品名称"_s, u"商品名称"_s},
               {u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s}};
    s.choice = RecordWindowSetup::Choice{u"是否已还"_s, u"已还"_s, {u"否"_s, u"是"_s}};
    s.dateRanges = {{u"出租日期"_s, u"出租日期"_s, u"出租日期条件不符合正常逻辑!"_s},
                    {u"归还日期"_s, u"归还日期"_s, u"归还日期条件不符合正常逻辑!"_s}};
    // undoReturn() reads id, 已还, 归还日期, 条形码 and 商品名称 from the current record by these names.
    s.columns = ShopRecords::columnsOf(
        {u"条形码"_s, u"商品名称"_s, u"会员卡号"_s, u"会员姓名"_s, u"出租日期"_s, u"出租单号"_s,
         u"应还日期"_s, u"已还"_s, u"每日租金"_s, u"出租经手人"_s, u"押金"_s, u"归还日期"_s,
         u"归还经手人"_s, u"实收租金"_s, u"py"_s, u"id"_s},
        {u"py"_s, u"id"_s});
    s.footer = {{u"出租单号"_s, DataGridQuery::Aggregate::Count},
                {u"实收租金"_s, DataGridQuery::Aggregate::Sum}};
    s.printColumns = {{u"条形码"_s, u"条形码"_s},     {u"商品名称"_s, u"商品名称"_s},
                      {u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s},
                      {u"出租日期"_s, u"出租日期"_s}, {u"天数"_s, u"天数"_s},
                      {u"收租金"_s, u"实收租金"_s},   {u"押金"_s, u"押金"_s},
                      {u"出租单号"_s, u"出租单号"_s}};
    // Every rental still out: the search on the opening conditions (是否已还 "否").
    s.opening = RecordWindowSetup::Opening::Search;
    s.firstDate = QDate(2000, 1, 1);
    return s;
}

} // namespace

TRentDetailFm::TRentDetailFm(QWidget *parent) : RecordWindow(rentalRecords(), parent)
{
    connect(addCommand(u"撤销归还"_s), &QAction::triggered, this, &TRentDetailFm::undoReturn);
}

int TRentDetailFm::undoDays()
{
    // A text that is no whole number becomes 0 through toInt(), and a negative number is raised to
    // 0: "5" gives 5, "abc" gives 0 and "-3" gives 0.
    return std::max(0, Session::settings().value(u"part2"_s, u"CheXiaoGuiHuanTianShu"_s, u"0"_s).trimmed().toInt());
}

void TRentDetailFm::undoReturn()
{
    if (!Session::can(u"撤销归还"_s)) {
        Messages::inform(this, u"没有权限!"_s);
        return;
    }
    const QSqlRecord row = grid()->currentRecord();
    // An empty record means that there is no current row, so there is nothing to undo.
    if (row.isEmpty())
        return;
    // The moment is taken once and serves both the first check and the booking, so a question left
    // open past midnight is still judged by the time the command was given.
    const UndoReturnBooking::Undo undo{.recordId = row.value(u"id"_s).toLongLong(),
                                       .allowedDays = undoDays(),
                                       .operatorName = Session::operatorName(),
                                       .moment = Clock::now()};
    // What the row shows already rules out: said before the question, not after the operator's 是.
    const QString refused = UndoReturnBooking::refusalByDate(row.value(u"已还"_s).toString(),
                                                             row.value(u"归还日期"_s).toDateTime(), undo);
    if (!refused.isEmpty()) {
        Messages::inform(this, refused);
        return;
    }
    const QString barcode = row.value(u"条形码"_s).toString();
    if (!Messages::ask(this, u"您是否要撤销条形码为 %1 (%2) 的归还?"_s.arg(barcode, row.value(u"商品名称"_s).toString())))
        return;
    // The stored row may have changed since it was listed, so the booking can still refuse and its
    // result has to be checked.
    const auto done = UndoReturnBooking::book(Session::db(), undo);
    if (!done.ok()) {
        Messages::tellWhyNot(this, Booking::isNotice(done.failure()), done.failure().text);
        return;
    }
    Messages::inform(this, u"完成!"_s);
    // The booking changed the database and not the grid, which would otherwise go on showing the
    // rental as returned.
    grid()->refresh();
}
