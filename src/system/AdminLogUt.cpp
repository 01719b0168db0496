/*
 * Shows the administrators' log in a grid, with a tool bar to delete, export and print. Both
 * deletions run through execute, which reports a database error itself and returns false, so its
 * callers only handle success. Export and printing take their rows from the grid instead of
 * running a query of their own.
 */
#include "AdminLogUt.h"

#include "core/Session.h"
#include "platform/BandReport.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Messages.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// The columns of the printed report, in print order; each must be a field name of the grid's rows.
const QString LogColumns[] = {u"id"_s, u"事件"_s, u"日期"_s, u"管理员"_s, u"说明"_s};

QList<DataGridColumn> adminLogColumns()
{
    using Kind = DataGridColumn::Kind;
    return {{u"id"_s, u"id"_s, Kind::Number},
            {u"事件"_s, u"事件"_s, Kind::Text},
            {u"日期"_s, u"日期"_s, Kind::DateTime},
            {u"管理员"_s, u"管理员"_s, Kind::Text},
            {u"说明"_s, u"说明"_s, Kind::Text}};
}

} // namespace

TAdminLogFm::TAdminLogFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing destroys the window, so it must be created with new, and pointers to it are invalid
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come before setQuery, since it creates the grid.
    buildUi();
    m_grid->setQuery(u"select * from 管理员日志"_s);
}

void TAdminLogFm::buildUi()
{
    setWindowTitle(u"管理员日志"_s);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_toolBar->addAction(u"删除当前"_s), &QAction::triggered, this, &TAdminLogFm::deleteCurrent);
    connect(m_toolBar->addAction(u"全部删除"_s), &QAction::triggered, this, &TAdminLogFm::deleteAll);
    connect(m_toolBar->addAction(u"导出Excel"_s), &QAction::triggered, this, &TAdminLogFm::exportToExcel);
    connect(m_toolBar->addAction(u"打印"_s), &QAction::triggered, this, &TAdminLogFm::print);
    m_toolBar->addSeparator();
    connect(m_toolBar->addAction(u"退出"_s), &QAction::triggered, this, &TAdminLogFm::close);

    m_grid = new DataGrid(Session::db(), this);
    m_grid->setColumns(adminLogColumns());
    m_grid->setKeyField(u"id"_s);
    m_grid->setFooter({{u"id"_s, DataGridQuery::Aggregate::Count}});
    resize(760, 480);
}

// The grid keeps the window's width and its height less the tool bar and 40 pixels.
void TAdminLogFm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // No layout manages the children, so they are placed by hand at each resize. With a height of
    // 480 and a tool bar of 30 the grid gets 410; qMax keeps the height from going negative in a
    // very low window.
    const int top = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, width(), top);
    m_grid->setGeometry(0, top, width(), qMax(height() - top - 40, 0));
}

bool TAdminLogFm::execute(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(Session::db());
    q.prepare(sql);
    // Values are bound in list order to the question marks; an empty list suits a statement
    // without any.
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (q.exec())
        return true;
    Messages::databaseError(this, q.lastError());
    return false;
}

void TAdminLogFm::deleteCurrent()
{
    const QSqlRecord row = m_grid->currentRecord();
    // An empty record means no row is current; it is tested first, so the question is not asked
    // for nothing.
    if (row.isEmpty() || !Messages::ask(this, u"您是否要删除"_s))
        return;
    // The grid is reloaded only after a successful delete; on failure it keeps its rows.
    if (execute(u"delete from 管理员日志 where id = ?"_s, {row.value(u"id"_s)}))
        m_grid->refresh();
}

void TAdminLogFm::deleteAll()
{
    if (!Messages::ask(this, u"您是否要全部删除"_s))
        return;
    m_grid->clear();
    if (execute(u"delete from 管理员日志"_s, {}))
        Messages::inform(this, u"删除完毕!"_s);
}

void TAdminLogFm::exportToExcel()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
    // The column range counts from 0 and includes its last index, so all fields are exported.
    TDmFm::instance()->ExportToExcel(*rows, 0, rows->fieldCount() - 1, this);
}

void TAdminLogFm::print()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    QList<ReportColumn> columns;
    for (const QString &name : LogColumns)
        columns.append({name, rows->fieldIndex(name)});
    BandReport(columns).preview(*rows, this);
}
