/*
 * Lists the sales stock in a grid and starts the work on it from a tool bar. The grid holds the
 * query; showAll and find replace it, and the commands act on the grid's current record or its
 * shown rows. Changes are made in other windows or by a direct statement, after which the grid is
 * refreshed to show the table again. Editing, deleting and copying to the rental stock first pass
 * the check in allowed.
 */
#include "SaleKuUt.h"

#include "bookings/StockTransfer.h"
#include "core/Session.h"
#include "platform/BandReport.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"
#include "sales/PurchaseUt.h"
#include "sales/SaleAddUt.h"
#include "sales/SaleEditUt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// find appends its condition to this text, so it must stay a plain select without where or order
// by.
const QString AllRows = u"select * from 销售库"_s;
// The columns a search may look in; the drop-down offers these and nothing else.
const QStringList SearchColumns = {u"条形码"_s, u"商品名称"_s, u"商品类型"_s};
// Names of grid fields, in the order of the printed columns; print looks up their positions.
const QStringList PrintedColumns = {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"存放位置"_s, u"定价"_s, u"库存"_s};

QList<DataGridColumn> salesStockColumns()
{
    using Kind = DataGridColumn::Kind;
    return {{u"条形码"_s, u"条形码"_s, Kind::Text},
            {u"商品名称"_s, u"商品名称"_s, Kind::Text},
            {u"商品类型"_s, u"商品类型"_s, Kind::Text},
            {u"定价"_s, u"定价"_s, Kind::Money},
            {u"存放位置"_s, u"存放位置"_s, Kind::Text},
            {u"介质"_s, u"介质"_s, Kind::Text},
            {u"库存"_s, u"库存"_s, Kind::Number},
            {u"商品id"_s, u"商品id"_s, Kind::Number},
            {u"py"_s, u"py"_s, Kind::Text, false},
            {u"出版社"_s, u"出版社"_s, Kind::Text, false},
            {u"作者"_s, u"作者"_s, Kind::Text, false},
            {u"状态"_s, u"状态"_s, Kind::Text, false},
            {u"主演/导演"_s, u"主演/导演"_s, Kind::Text, false},
            {u"简介"_s, u"简介"_s, Kind::Text, false}};
}

} // namespace

TSaleKuFm::TSaleKuFm(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    showAll();
}

void TSaleKuFm::buildUi()
{
    setWindowTitle(u"销售库"_s);
    buildToolBar();
    m_grid = new DataGrid(Session::db(), this);
    m_grid->setColumns(salesStockColumns());
    m_grid->setKeyField(u"商品id"_s);
    // The footer counts the rows under 条形码 and adds up the pieces under 库存: two goods with 3 and 4
    // in stock show 2 and 7.
    m_grid->setFooter({{u"条形码"_s, DataGridQuery::Aggregate::Count}, {u"库存"_s, DataGridQuery::Aggregate::Sum}});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolBar);
    layout->addWidget(buildSearchBar());
    layout->addWidget(m_grid, 1);
    resize(900, 560);
}

void TSaleKuFm::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each entry pairs a caption with the method it starts, in the order of the buttons; a new
    // command needs one more entry here.
    const QList<std::pair<QString, void (TSaleKuFm::*)()>> commands = {
        {u"新增商品"_s, &TSaleKuFm::addGoods},     {u"商品进货"_s, &TSaleKuFm::restock},
        {u"编辑"_s, &TSaleKuFm::edit},             {u"删除"_s, &TSaleKuFm::deleteCurrent},
        {u"显示全部"_s, &TSaleKuFm::showAll},      {u"EXCEL"_s, &TSaleKuFm::exportToExcel},
        {u"打印"_s, &TSaleKuFm::print},            {u"转入出租库"_s, &TSaleKuFm::toRentalStock},
        {u"打印条码"_s, &TSaleKuFm::printLabels},
    };
    for (const auto &[caption, handler] : commands)
        connect(m_toolBar->addAction(caption), &QAction::triggered, this, handler);
    // Closing stands outside the list because close returns a bool and so does not fit the handler
    // type used there.
    connect(m_toolBar->addAction(u"退出"_s), &QAction::triggered, this, &QDialog::close);
}

QWidget *TSaleKuFm::buildSearchBar()
{
    auto *bar = new QWidget(this);
    m_searchColumn = new QComboBox(bar);
    m_searchColumn->setObjectName(u"查找列"_s);
    m_searchColumn->addItems(SearchColumns);
    m_searchColumn->setCurrentText(u"商品名称"_s);
    m_searchText = new QLineEdit(bar);
    m_searchText->setObjectName(u"查找内容"_s);
    auto *findButton = new QPushButton(u"查找"_s, bar);
    connect(findButton, &QPushButton::clicked, this, &TSaleKuFm::find);
    WindowKeys::apply(this, {.main = findButton, .boxes = {m_searchColumn, m_searchText}});
    auto *row = new QHBoxLayout(bar);
    row->addWidget(m_searchColumn);
    row->addWidget(m_searchText, 1);
    row->addWidget(findButton);
    return bar;
}

// Tells the operator about a missing permission itself, so a caller just returns on false.
bool TSaleKuFm::allowed(const QString &permission)
{
    if (Session::can(permission))
        return true;
    Messages::inform(this, u"没有权限!"_s);
    return false;
}

void TSaleKuFm::find()
{
    // A column name cannot be bound as a parameter and becomes part of the statement, so it is
    // taken from the fixed list by position. With nothing selected the index is -1, value gives an
    // empty string and the search is not run. The typed text is bound.
    const QString column = SearchColumns.value(m_searchColumn->currentIndex());
    if (column.isEmpty())
        return;
    m_grid->setQuery(AllRows + u" where "_s + SqlLike::filledCondition(column, Session::db()),
                     {SqlLike::contains(m_searchText->text().trimmed())});
}

void TSaleKuFm::showAll()
{
    m_grid->setQuery(AllRows);
}

void TSaleKuFm::addGoods()
{
    // The refresh follows without asking for the result, since the window stays open between goods
    // and may have stored several before it is closed.
    Modal::open<TSaleAddFm>(this);
    m_grid->refresh();
}

void TSaleKuFm::restock()
{
    // The current record is passed on even when it is empty, unlike in edit, which needs a row to
    // work on.
    Modal::open<TPurchaseFm>(this, m_grid->currentRecord());
    m_grid->refresh();
}

void TSaleKuFm::edit()
{
    if (!allowed(u"销售库修改"_s))
        return;
    const QSqlRecord row = m_grid->currentRecord();
    if (row.isEmpty())
        return;
    // The editor receives a copy of the row as the grid last read it and compares it with the
    // stored one when saving, so an outdated grid does not overwrite a newer row.
    Modal::open<TSaleEditFm>(this, row);
    m_grid->refresh();
}

void TSaleKuFm::deleteCurrent()
{
    if (!allowed(u"销售库删除"_s))
        return;
    const QSqlRecord row = m_grid->currentRecord();
    if (row.isEmpty())
        return;
    if (!Messages::ask(this, u"您是否要删除\" "_s + row.value(u"商品名称"_s).toString() + u"\""_s))
        return;
    QSqlQuery q(Session::db());
    // Deletes by id, not by barcode, so other goods with the same barcode are untouched.
    q.prepare(u"delete from 销售库 where 商品id = ?"_s);
    q.addBindValue(row.value(u"商品id"_s));
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    m_grid->refresh();
}

void TSaleKuFm::exportToExcel()
{
    // The export takes the stored form of the values, while the printouts take the shown form. The
    // two numbers are the first and last field: with 14 fields they are 0 and 13.
    const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
    TDmFm::instance()->ExportToExcel(*rows, 0, rows->fieldCount() - 1, this);
}

void TSaleKuFm::print()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    QList<ReportColumn> columns;
    // Positions are looked up by name in the rows themselves, so a changed grid order does not mix
    // up the printed columns.
    for (const QString &name : PrintedColumns)
        columns.append({name, rows->fieldIndex(name)});
    BandReport(columns).preview(*rows, this);
}

void TSaleKuFm::printLabels()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    BandReport::labels(rows->fieldIndex(u"商品名称"_s), rows->fieldIndex(u"条形码"_s)).preview(*rows, this);
}

void TSaleKuFm::toRentalStock()
{
    if (!allowed(u"销售出租互转"_s))
        return;
    const QSqlRecord row = m_grid->currentRecord();
    if (row.isEmpty())
        return;
    const QString barcode = row.value(u"条形码"_s).toString();
    // The goods are copied, not moved: the row stays here, which is why the closing message leaves
    // deleting it to the operator and the grid needs no refresh.
    if (!Messages::ask(this, u"您是否要把条形码: "_s + barcode + u",的商品转移到出租库?"_s))
        return;
    if (copyToRentalStock(row))
        Messages::inform(this, u"转移成功,请自行根据需要删除本库的记录!"_s);
}

// The copy and its log entry are written together or not at all.
bool TSaleKuFm::copyToRentalStock(const QSqlRecord &row)
{
    const auto copied = StockTransfer::toRentalStock(Session::db(), StockTransfer::Goods::of(row),
                                                      Session::operatorName(), Clock::now());
    // The failure is reported here, so toRentalStock has only the success to announce.
    if (!copied.ok())
        Messages::error(this, copied.failure().text);
    return copied.ok();
}
