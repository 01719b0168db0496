/*
 * Shows the open rentals of one card number in a dialog that is only read and closed. buildUi ties
 * a grid to the session database through a fixed query. The constructor is protected, so a derived
 * class decides which card number is passed.
 */
#include "UnreturnedList.h"

#include "core/Session.h"
#include "platform/DataGrid.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QList<DataGridColumn> columns()
{
    using Kind = DataGridColumn::Kind;
    // The names match the fields selected by the query in buildUi, so renaming one here means
    // renaming it there. id is listed because it is the grid's key field.
    return {{u"条形码"_s, u"条形码"_s, Kind::Text},
            {u"商品名称"_s, u"商品名称"_s, Kind::Text},
            {u"出租日期"_s, u"出租日期"_s, Kind::DateTime},
            {u"每日租金"_s, u"每日租金"_s, Kind::Money},
            {u"会员卡号"_s, u"会员卡号"_s, Kind::Text},
            {u"会员姓名"_s, u"会员姓名"_s, Kind::Text},
            {u"出租经手人"_s, u"出租经手人"_s, Kind::Text},
            {u"id"_s, u"id"_s, Kind::Number, false}};
}

} // namespace

UnreturnedListWindow::UnreturnedListWindow(const QString &cardNumber, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"未还信息"_s);
    buildUi(cardNumber);
}

void UnreturnedListWindow::buildUi(const QString &cardNumber)
{
    m_grid = new DataGrid(Session::db(), this);
    m_grid->setColumns(columns());
    m_grid->setKeyField(u"id"_s);
    // Only records with 已还 = '否' are listed. The card number is bound to the ?, so it needs no
    // quoting.
    m_grid->setQuery(u"select 条形码, 商品名称, 出租日期, 每日租金, 会员卡号, 会员姓名, 出租经手人, id "
                     "from 出租记录 where 已还 = '否' and 会员卡号 = ?"_s,
                     {cardNumber});
    auto *ok = new QPushButton(u"确定"_s, this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // A list to look at: Enter on it closes the window, as 确定 does.
    WindowKeys::apply(this, {.main = ok, .actions = {{m_grid, [ok] { ok->click(); }}}});
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    resize(720, 360);
}
