/*
 * Lets the operator pick one item when a scanned text fits several. choose() opens the window and
 * waits; the grid runs the query, and its ready signal leads to selectFirst, which puts the focus
 * on the rows. The button, Enter on the grid and a double click all end in confirm, which sends
 * the barcode out through itemChosen before the window closes.
 */
#include "RentGoodsChoiceUt.h"

#include "core/Session.h"
#include "platform/DataGrid.h"
#include "platform/Modal.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString OrderField = u"顺序"_s;

// The order column has to stay last, because buildUi sorts by the index of the last column, here
// 6.
QList<DataGridColumn> columns()
{
    using Kind = DataGridColumn::Kind;
    return {{u"条形码"_s, u"条形码"_s, Kind::Text},
            {u"商品名称"_s, u"商品名称"_s, Kind::Text},
            {u"商品类型"_s, u"商品类型"_s, Kind::Text},
            {u"定价"_s, u"定价"_s, Kind::Money},
            {u"出版社"_s, u"出版社"_s, Kind::Text},
            {u"存放位置"_s, u"存放位置"_s, Kind::Text},
            {OrderField, OrderField, Kind::Number, false}};
}

} // namespace

TRentGoodsChoiceFm::TRentGoodsChoiceFm(const QString &scanned, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(u"选择商品"_s);
    buildUi(scanned);
}

void TRentGoodsChoiceFm::buildUi(const QString &scanned)
{
    m_grid = new DataGrid(Session::db(), this);
    m_grid->setColumns(columns());
    m_grid->setKeyField(u"条形码"_s);
    // As at the desk, the text is sought, letter case aside, in the barcode index alone, and the rows
    // found are read by key. The barcode as typed comes first, then one that differs in letter case alone.
    const QSqlDatabase db = Session::db();
    // The three values are bound in the order their placeholders stand in the text: exact match,
    // match without letter case, then the search. For a scanned b001, the barcode b001 gets 0,
    // B001 gets 1 and XB0012 gets 2.
    m_grid->setQuery(u"select 条形码, 商品名称, 商品类型, 定价, 出版社, 存放位置, "
                     "case when 条形码 = ? then 0 when "_s + SqlLike::equals(u"条形码"_s, db)
                         + u" then 1 else 2 end as 顺序 from 出租库 where 条形码 in (select 条形码 from 出租库 where "_s
                         + SqlLike::condition(u"条形码"_s, db) + u") and 状态 = '待租'"_s,
                     {scanned, SqlLike::foldCase(scanned), SqlLike::contains(scanned)});
    m_grid->sortBy(columns().size() - 1, Qt::AscendingOrder);
    connect(m_grid, &DataGrid::ready, this, &TRentGoodsChoiceFm::selectFirst);
    connect(m_grid->view(), &QTableView::doubleClicked, this, &TRentGoodsChoiceFm::confirm);

    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = cancel, .actions = {{m_grid, [ok] { ok->click(); }}}});
    connect(ok, &QPushButton::clicked, this, &TRentGoodsChoiceFm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    resize(640, 360);
}

void TRentGoodsChoiceFm::selectFirst()
{
    // A row that is already current is kept; an empty result selects nothing.
    if (m_grid->currentRow() < 0 && m_grid->rowCount() > 0)
        m_grid->setCurrentRow(0);
    m_grid->view()->setFocus();
}

void TRentGoodsChoiceFm::confirm()
{
    const QSqlRecord row = m_grid->currentRecord();
    // With no current row the window stays open.
    if (row.isEmpty())
        return;
    // Sent before accept(), so the caller has the barcode by the time the window is closed.
    Q_EMIT itemChosen(row.value(u"条形码"_s).toString());
    accept();
}

std::optional<QString> TRentGoodsChoiceFm::choose(QWidget *parent, const QString &scanned)
{
    std::optional<QString> chosen;
    auto *dialog = new TRentGoodsChoiceFm(scanned, parent);
    // The lambda writes to a local variable of this function, so showModal must not return while
    // the dialog can still send its signal. On 取消 nothing is sent and the result stays empty.
    connect(dialog, &TRentGoodsChoiceFm::itemChosen, dialog, [&chosen](const QString &barcode) { chosen = barcode; });
    Modal::showModal(dialog);
    return chosen;
}
