/*
 * Ties a table view, its header and its footer to a model that reads rows in the background, and
 * keeps the query they show. Sorting and filtering change m_query and hand it to the model, which
 * answers by signals; these fit the columns, choose the current row and fill the footer.
 * Scrolling, layout changes and arriving rows all end in scheduleFetch(), which asks for the rows
 * in view. setKeyField() and setFooter() load nothing themselves, so they belong before
 * setQuery().
 */
#include "DataGrid.h"

#include "Connection.h"
#include "DataGridFooter.h"
#include "DataGridHeader.h"
#include "DataGridModel.h"
#include "DataGridWorker.h"
#include "Messages.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// In pixels. It limits the automatic fit only, not a width set later.
constexpr int MaxFittedWidth = 320;
// Rows whose values set the columns' widths: about a screenful.
constexpr int FittedRows = 50;

} // namespace

DataGrid::DataGrid(const QSqlDatabase &db, QWidget *parent)
    : QWidget(parent), m_db(db), m_model(new DataGridModel(db.connectionName(), this))
{
    // The view gets the model in here, before the connections below. Qt calls slots in the order
    // they were connected, so the view has already taken in new rows or a reset when the grid's
    // own slots run.
    buildUi();
    connect(m_model, &DataGridModel::ready, this, &DataGrid::ready);
    connect(m_model, &DataGridModel::footerChanged, this, &DataGrid::updateFooter);
    connect(m_model, &DataGridModel::valuesArrived, this, &DataGrid::offerValues);
    connect(m_model, &DataGridModel::failed, this, &DataGrid::showError);
    connect(m_model, &DataGridModel::rowsInserted, this, &DataGrid::rowsArrived);
    connect(m_model, &DataGridModel::dataChanged, this, &DataGrid::rowsArrived);
    connect(m_model, &DataGridModel::modelReset, this, &DataGrid::scheduleFetch);
}

DataGrid::~DataGrid() = default;

void DataGrid::prepare(const QSqlDatabase &db)
{
    DataGridWorker::prepare(db.connectionName(), 2);
}

void DataGrid::buildUi()
{
    m_view = new QTableView(this);
    m_header = new DataGridHeader(m_view);
    m_view->setHorizontalHeader(m_header);
    m_header->setSortIndicatorShown(true);   // the view turned it off, its own sorting being off
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has this one height, which lets fetchVisibleRows() work out how many rows fit by a
    // division.
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_footer = new DataGridFooter(m_header, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    connect(m_header, &QHeaderView::sortIndicatorChanged, this, &DataGrid::applySort);
    connect(m_header, &DataGridHeader::filterClicked, this, &DataGrid::showFilterMenu);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::scheduleFetch);
    // The footer places its texts by the header's scroll position but does not itself listen for
    // scrolling; without this its sums would stay behind.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    // A taller view can uncover rows without moving the scroll bar.
    connect(m_view->verticalHeader(), &QHeaderView::geometriesChanged, this, &DataGrid::scheduleFetch);
}

void DataGrid::setColumns(QList<DataGridColumn> columns)
{
    m_model->setColumns(std::move(columns));
    for (int c = 0; c < m_model->columns().size(); ++c)
        m_view->setColumnHidden(c, !m_model->columns()[c].visible);
    // The widths are fitted anew when row 0 is next at hand.
    m_fitted = false;
}

const QList<DataGridColumn> &DataGrid::columns() const
{
    return m_model->columns();
}

void DataGrid::setKeyField(const QString &field)
{
    m_keyField = field;
    m_query.setKeyField(field);
}

void DataGrid::setFooter(QList<DataGridQuery::FooterCell> cells)
{
    // A copy is kept because setQuery() builds a fresh query and must put the cells back, and
    // because updateFooter() matches them to the values by position.
    m_footerCells = cells;
    m_query.setFooter(std::move(cells));
}

void DataGrid::setQuery(const QString &select, const QVariantList &values)
{
    m_query = DataGridQuery({select, values}, Connection::engineOf(m_db) == Connection::Engine::Postgres);
    m_query.setKeyField(m_keyField);
    m_query.setFooter(m_footerCells);
    // The new query starts without filters or a sort, so the marks of the previous one are taken
    // off the header too.
    m_header->setFiltered({});
    {
        const QSignalBlocker blocker(m_header);
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    m_restoreRow = 0;
    m_fitted = false;
    m_model->load(m_query);
}

void DataGrid::refresh()
{
    if (m_query.isEmpty())
        return;
    // rowsArrived() makes this row current again once the view has lost its current index; with no
    // current row, -1 becomes 0, the first row.
    m_restoreRow = qMax(currentRow(), 0);
    m_model->load(m_query);
}

void DataGrid::clear()
{
    // m_query stays as it is, which is how refresh() can bring the same rows back.
    m_model->clear();
}

void DataGrid::sortBy(int column, Qt::SortOrder order)
{
    {
        // Unblocked, a changed indicator would run applySort() by its signal and then again by the
        // call below. That call is needed because setting the indicator to what it already shows
        // emits nothing.
        const QSignalBlocker blocker(m_header);
        m_header->setSortIndicator(column, order);
    }
    applySort(column, order);
}

void DataGrid::applySort(int column, Qt::SortOrder order)
{
    // The header reports column -1 when its indicator is taken away, which leaves the query's sort
    // alone.
    if (m_query.isEmpty() || column < 0 || column >= columns().size())
        return;
    m_query.setSort(DataGridQuery::Sort{columns()[column].field, order});
    m_restoreRow = 0;
    m_model->reorder(m_query);
    m_view->scrollToTop();
}

void DataGrid::setFilter(int column, const QVariant &value)
{
    if (column < 0 || column >= columns().size())
        return;
    m_query.setFilter(columns()[column].field, value);
    applyFilters();
}

void DataGrid::clearFilter(int column)
{
    if (column < 0 || column >= columns().size())
        return;
    m_query.clearFilter(columns()[column].field);
    applyFilters();
}

void DataGrid::applyFilters()
{
    // Built afresh from the query, so a removed filter also loses its mark. A filter by null is a
    // real filter, for rows without a value, and needs a text of its own because displayText()
    // gives nothing for null.
    QMap<int, QString> filtered;
    for (int c = 0; c < columns().size(); ++c) {
        const auto filter = m_query.filters().constFind(columns()[c].field);
        if (filter != m_query.filters().cend())
            filtered.insert(c, filter->isNull() ? u"(空白)"_s : columns()[c].displayText(*filter));
    }
    m_header->setFiltered(filtered);
    if (m_query.isEmpty())
        return;
    m_restoreRow = 0;
    m_model->load(m_query);
    m_view->scrollToTop();
}

void DataGrid::showFilterMenu(int column)
{
    // The values come later, through offerValues(); until then this remembers which column the
    // menu is wanted for.
    m_menuColumn = column;
    m_model->requestValues(column);
}

void DataGrid::offerValues(int column, const QVariantList &values)
{
    // Clicking the arrow of column 2 and then of column 5 leaves 5 here, so a late answer for
    // column 2 opens no menu.
    if (column != m_menuColumn)
        return;
    m_menuColumn = -1;
    const DataGridColumn &shown = columns()[column];
    // An empty optional means no filter, a null value inside it a filter by blank. Only the latter
    // may tick the blank entry.
    const std::optional<QVariant> current = m_query.filters().contains(shown.field)
        ? std::optional(m_query.filters().value(shown.field))
        : std::nullopt;
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu outlives this call and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(u"(全部)"_s), &QAction::triggered, this, [this, column] { clearFilter(column); });
    for (const QVariant &value : values) {
        QAction *action = menu->addAction(value.isNull() ? u"(空白)"_s : shown.displayText(value));
        action->setCheckable(true);
        action->setChecked(current && *current == value);
        connect(action, &QAction::triggered, this, [this, column, value] { setFilter(column, value); });
    }
    const QPoint at(m_header->sectionViewportPosition(column), m_header->height());
    menu->popup(m_header->viewport()->mapToGlobal(at));
}

void DataGrid::scheduleFetch()
{
    // A burst of signals leads to one fetch, made when control is back in the event loop and the
    // view has settled.
    if (m_fetchScheduled)
        return;
    m_fetchScheduled = true;
    QTimer::singleShot(0, this, &DataGrid::fetchVisibleRows);
}

void DataGrid::fetchVisibleRows()
{
    m_fetchScheduled = false;
    const int first = qMax(m_view->rowAt(0), 0);
    int last = m_view->rowAt(m_view->viewport()->height() - 1);
    // rowAt() gives -1 where no row lies, as when the list ends above the bottom edge. The range
    // is then estimated: a viewport 440 high with rows of 22 gives first + 20.
    if (last < 0)
        last = first + m_view->viewport()->height() / qMax(m_view->verticalHeader()->defaultSectionSize(), 1);
    // The current row comes next: a row made current off screen (or in a hidden list) is read too.
    const int current = currentRow();
    if (m_model->ensureRows(first, last) && current >= 0)
        m_model->ensureRows(current, current);
}

void DataGrid::rowsArrived()
{
    // Rows can be counted before their values are read, so hasRow() is asked before measuring them
    // and before making one current.
    if (!m_fitted && m_model->hasRow(0))
        fitColumns();
    if (!m_view->currentIndex().isValid() && m_model->rowCount() > 0) {
        // Fewer rows may come back than before: with 41 to restore and 30 rows now, row 29 becomes
        // current.
        const int row = qMin(m_restoreRow, m_model->rowCount() - 1);
        if (m_model->hasRow(row))
            setCurrentRow(row);
    }
    scheduleFetch();
}

// Each column as wide as its title and the values of the first rows, within a limit.
void DataGrid::fitColumns()
{
    // Set once per setColumns() or setQuery(), so a refresh, sort or filter keeps the widths the
    // user has dragged.
    m_fitted = true;
    const QFontMetrics metrics = m_view->fontMetrics();
    const int rows = qMin(m_model->rowCount(), FittedRows);
    for (int c = 0; c < columns().size(); ++c) {
        int width = m_header->fittedWidth(c);
        // A title needing 90 and a widest value of 100 give 112, the 12 being room around the
        // text; a value of 400 is cut to MaxFittedWidth.
        for (int r = 0; r < rows; ++r)
            width = qMax(width, metrics.horizontalAdvance(m_model->index(r, c).data().toString()) + 12);
        m_view->setColumnWidth(c, qMin(width, MaxFittedWidth));
    }
}

void DataGrid::updateFooter()
{
    QMap<int, QString> texts;
    const QVariantList &values = m_model->footerValues();
    // Value i belongs to footer cell i, and the field name leads to the column. A value that is
    // null or not there yet counts as 0, since displayText() would leave a null blank.
    for (int i = 0; i < m_footerCells.size(); ++i) {
        for (int c = 0; c < columns().size(); ++c) {
            if (columns()[c].field != m_footerCells[i].field)
                continue;
            const QVariant value = values.value(i);
            if (m_footerCells[i].aggregate == DataGridQuery::Aggregate::Count)
                texts.insert(c, QString::number(value.toLongLong()));
            else
                texts.insert(c, columns()[c].displayText(value.isNull() ? QVariant(0) : value));
        }
    }
    m_footer->setTexts(texts);
}

void DataGrid::showError(const QString &message)
{
    Messages::error(this, message);
}

bool DataGrid::isReady() const
{
    return m_model->isReady();
}

int DataGrid::rowCount() const
{
    return m_model->rowCount();
}

int DataGrid::currentRow() const
{
    return m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    // Whole rows are selected, so any cell will do; the first column on screen is taken.
    int column = 0;
    while (column < columns().size() && m_view->isColumnHidden(column))
        ++column;
    m_view->setCurrentIndex(m_model->index(row, column));
    scheduleFetch();
}

QSqlRecord DataGrid::currentRecord() const
{
    return m_model->record(currentRow());
}

std::unique_ptr<DataGridRows> DataGrid::shownRows(DataGridRows::Form form) const
{
    // The rows come from the query as it stands now, filters and order included; the model's row
    // count stands in while the full count is not known.
    return std::make_unique<DataGridRows>(m_db, m_query, columns(), form, m_model->isCleared(),
                                          m_model->knownCount().value_or(m_model->rowCount()));
}

QString DataGrid::footerText(int column) const
{
    return m_footer->text(column);
}
