/*
 * Shows the rental stock in a grid and runs the tool-bar commands on its rows. showAll and find
 * give the grid its query; the commands for one item start from the grid's current record and do
 * nothing when there is none. That record holds a mark in place of the picture, so edit and
 * showPicture go back to the database by barcode. Editing, deleting and copying to the sales stock
 * first ask allowed() for the operator's right, and the printouts and the export work on the rows
 * the grid shows.
 */
#include "RentKuUt.h"

#include "bookings/StockTransfer.h"
#include "core/Session.h"
#include "platform/BandReport.h"
#include "platform/CheckedSave.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"
#include "rental/RentAddUt.h"
#include "rental/RentEditPicUt.h"
#include "rental/RentEditUt.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString NoRight = u"没有权限!"_s;
const QString PictureField = u"pic"_s;

// Every column in table order; the picture only as a mark that there is one, never its bytes.
const QString AllRows =
    u"select 条形码, 商品名称, 商品类型, py, 定价, 作者, 存放位置, 出版社, 供应商, 简介, 状态, 借出次数, "
    "登记日期, 登记人, 介质, case when pic is null then null else '有图片' end as pic from 出租库"_s;

// The columns the search offers; the first one shown is 商品名称.
const QStringList SearchColumns = {u"条形码"_s, u"商品名称"_s, u"商品类型"_s};

// The grid's columns, in their own order rather than the table's. The entries ending in false are
// fetched by AllRows like the others, and the names here must match its column names.
QList<DataGridColumn> rentStockColumns()
{
    using Kind = DataGridColumn::Kind;
    return {{u"条形码"_s, u"条形码"_s},
            {u"商品名称"_s, u"商品名称"_s},
            {u"商品类型"_s, u"商品类型"_s},
            {u"存放位置"_s, u"存放位置"_s},
            {u"定价"_s, u"定价"_s, Kind::Money},
            {u"出版社"_s, u"出版社"_s},
            {u"作者"_s, u"作者"_s},
            {u"状态"_s, u"状态"_s},
            {u"借出次数"_s, u"借出次数"_s, Kind::Number},
            {u"登记日期"_s, u"登记日期"_s, Kind::Date},
            {PictureField, PictureField},
            {u"py"_s, u"py"_s, Kind::Text, false},
            {u"登记人"_s, u"登记人"_s, Kind::Text, false},
            {u"简介"_s, u"简介"_s, Kind::Text, false}};
}

// The rows of a list with the picture column left empty, for the spreadsheet.
class WithoutPictures : public ReportRows
{
public:
    // Holds a reference, so the wrapped rows must outlive this object. The position of the picture
    // is looked up once here, and a negative one means that the list has no such column.
    explicit WithoutPictures(const ReportRows &rows) : m_rows(rows), m_picture(rows.fieldIndex(PictureField)) {}
    int fieldCount() const override { return m_rows.fieldCount(); }
    QString fieldName(int field) const override { return m_rows.fieldName(field); }
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override
    {
        // The row is taken by value, so blanking the picture changes a copy and not the source.
        // What visit returns is passed back, so the receiver can still end the walk early.
        m_rows.forEachRow([&](QVariantList row) {
            if (m_picture >= 0)
                row[m_picture] = QVariant();
            return visit(row);
        });
    }

private:
    const ReportRows &m_rows;
    int m_picture;
};

// Tells the operator about a missing right itself, so a caller just returns on false.
bool allowed(QWidget *window, const QString &permission)
{
    if (Session::can(permission))
        return true;
    Messages::inform(window, NoRight);
    return false;
}

} // namespace

TRentKuFm::TRentKuFm(QWidget *parent)
    : QDialog(parent)
{
    // The window deletes itself when closed, so it has to be created with new and not be used
    // after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    setWindowState(Qt::WindowMaximized);
    // Comes after buildUi, since it needs the grid.
    showAll();
}

void TRentKuFm::buildUi()
{
    setWindowTitle(u"出租库"_s);
    m_grid = new DataGrid(Session::db(), this);
    m_grid->setColumns(rentStockColumns());
    // The barcode identifies a row; the commands below use it to find the stored row again.
    m_grid->setKeyField(u"条形码"_s);
    m_grid->setFooter({{u"条形码"_s, DataGridQuery::Aggregate::Count}});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildToolBar());
    layout->addWidget(buildSearch());
    layout->addWidget(m_grid, 1);
    resize(1000, 640);
}

QWidget *TRentKuFm::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    // A table of caption, icon and handler, so a new command needs one more entry here and a
    // method without parameters. The buttons appear in this order, with 退出 added after them.
    const QList<std::tuple<QString, QStyle::StandardPixmap, void (TRentKuFm::*)()>> commands = {
        {u"新增商品"_s, QStyle::SP_FileIcon, &TRentKuFm::addGoods},
        {u"编辑"_s, QStyle::SP_FileDialogDetailedView, &TRentKuFm::edit},
        {u"删除"_s, QStyle::SP_TrashIcon, &TRentKuFm::deleteCurrent},
        {u"显示全部"_s, QStyle::SP_BrowserReload, &TRentKuFm::showAll},
        {u"EXCEL"_s, QStyle::SP_DriveFDIcon, &TRentKuFm::exportToExcel},
        {u"打印"_s, QStyle::SP_FileDialogContentsView, &TRentKuFm::print},
        {u"转入销售库"_s, QStyle::SP_ArrowRight, &TRentKuFm::toSalesStock},
        {u"打印条码"_s, QStyle::SP_FileDialogListView, &TRentKuFm::printLabels},
        {u"显示图片"_s, QStyle::SP_DesktopIcon, &TRentKuFm::showPicture},
    };
    for (const auto &[caption, icon, handler] : commands)
        connect(bar->addAction(style()->standardIcon(icon), caption), &QAction::triggered, this, handler);
    connect(bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), u"退出"_s), &QAction::triggered,
            this, &QDialog::close);
    return bar;
}

QWidget *TRentKuFm::buildSearch()
{
    auto *group = new QGroupBox(this);
    m_field = new QComboBox(group);
    m_field->setObjectName(u"字段"_s);
    // find() turns the chosen index back into a column name through the same list, so the items
    // must stay in the order of SearchColumns.
    m_field->addItems(SearchColumns);
    m_field->setCurrentText(u"商品名称"_s);
    m_text = new QLineEdit(group);
    m_text->setObjectName(u"查找内容"_s);
    auto *findButton = new QPushButton(u"查找"_s, group);
    connect(findButton, &QPushButton::clicked, this, &TRentKuFm::find);
    WindowKeys::apply(this, {.main = findButton, .boxes = {m_field, m_text}});
    auto *row = new QHBoxLayout(group);
    row->addWidget(m_field);
    row->addWidget(m_text, 1);
    row->addWidget(findButton);
    row->addStretch(2);
    return group;
}

void TRentKuFm::showAll()
{
    m_grid->setQuery(AllRows);
}

void TRentKuFm::find()
{
    const QString text = m_text->text().trimmed();
    // The name comes from the fixed list and not from the box's text, since it is joined into the
    // SQL. With nothing chosen the index is -1 and value() gives an empty name, which shows the
    // whole stock.
    const QString column = SearchColumns.value(m_field->currentIndex());
    if (text.isEmpty() || column.isEmpty()) {
        showAll();
        return;
    }
    // The search text is bound as a value and only the column name is part of the statement. With
    // 商品类型 chosen the index is 2, and the condition is built on that column.
    m_grid->setQuery(AllRows + u" where "_s + SqlLike::condition(column, Session::db()), {SqlLike::contains(text)});
}

void TRentKuFm::addGoods()
{
    Modal::open<TRentAddFm>(this);
}

void TRentKuFm::edit()
{
    if (!allowed(this, u"出租库修改"_s))
        return;
    const QSqlRecord current = m_grid->currentRecord();
    if (current.isEmpty())
        return;
    // The edit window needs the whole stored row, picture bytes included, and the grid's copy may
    // be out of date. No result means the row could not be had under this barcode any more, and
    // the operator is told so.
    const auto stored =
        CheckedSave::fetch(Session::db(), u"出租库"_s, u"条形码"_s, current.value(u"条形码"_s));
    if (!stored) {
        Messages::warn(this, CheckedSave::changedElsewhereText());
        return;
    }
    // A cancelled edit leaves the list as it is.
    if (Modal::open<TRentEditFm>(this, *stored) == QDialog::Accepted)
        m_grid->refresh();
}

void TRentKuFm::deleteCurrent()
{
    if (!allowed(this, u"出租库删除"_s))
        return;
    const QSqlRecord current = m_grid->currentRecord();
    if (current.isEmpty())
        return;
    // The right and the selection are checked first, so the question is put only when there is
    // something to delete.
    if (!Messages::ask(this, u"您是否要删除\" "_s + current.value(u"商品名称"_s).toString() + u'"'))
        return;
    QSqlQuery q(Session::db());
    q.prepare(u"delete from 出租库 where 条形码 = ?"_s);
    // Deleted by barcode, so a row that another counter has already removed matches nothing, and
    // the refresh below drops it from the list.
    q.addBindValue(current.value(u"条形码"_s));
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    m_grid->refresh();
}

void TRentKuFm::exportToExcel()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
    // The stored form hands over the values rather than their display text, without the picture
    // mark. The column range includes both ends: with 14 fields it runs from 0 to 13.
    TDmFm::instance()->ExportToExcel(WithoutPictures(*rows), 0, rows->fieldCount() - 1, this);
}

void TRentKuFm::print()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    QList<ReportColumn> columns;
    // Found by name, so the printout does not depend on the order of the grid's columns.
    for (const QString &name : {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"存放位置"_s, u"定价"_s, u"状态"_s})
        columns.append({name, rows->fieldIndex(name)});
    BandReport(columns).preview(*rows, this);
}

void TRentKuFm::printLabels()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    BandReport::labels(rows->fieldIndex(u"商品名称"_s), rows->fieldIndex(u"条形码"_s)).preview(*rows, this);
}

void TRentKuFm::showPicture()
{
    const QSqlRecord current = m_grid->currentRecord();
    if (current.isEmpty())
        return;
    // The bytes are read for this one item on demand, because the list query leaves them out.
    QSqlQuery q(Session::db());
    q.prepare(u"select pic from 出租库 where 条形码 = ?"_s);
    q.addBindValue(current.value(u"条形码"_s));
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    // A row that is gone and a row without a picture both give empty bytes, and the window opens
    // with those.
    const QByteArray picture = q.next() ? q.value(0).toByteArray() : QByteArray();
    // Ends the query before the picture window opens, so that no statement stays active while the
    // operator looks at it.
    q.finish();
    Modal::open<TRentEditPicFm>(this, picture);
}

void TRentKuFm::toSalesStock()
{
    if (!allowed(this, u"销售出租互转"_s))
        return;
    const QSqlRecord current = m_grid->currentRecord();
    if (current.isEmpty())
        return;
    const QString barcode = current.value(u"条形码"_s).toString();
    if (!Messages::ask(this, u"您是否要把条形码: "_s + barcode + u",的商品转移到销售库?"_s))
        return;
    // The item stays in the rental stock after the copy; the message leaves its deletion to the
    // operator.
    if (copyToSalesStock(current))
        Messages::inform(this, u"转移成功,请自行根据需要删除本库的记录!"_s);
}

// The copy and its log entry are written together or not at all.
bool TRentKuFm::copyToSalesStock(const QSqlRecord &row)
{
    // Works from the record the list holds. The operator's name and the time are passed in from
    // here.
    const auto copied = StockTransfer::toSalesStock(Session::db(), StockTransfer::Goods::of(row),
                                                      Session::operatorName(), Clock::now());
    if (!copied.ok())
        Messages::error(this, copied.failure().text);
    return copied.ok();
}
