/*
 * Runs a look-up window described by its setup. The constructor builds the widgets, gives them
 * their opening values and makes the first listing; after that search() turns the filled
 * conditions into SQL text with placeholders and a list of values, and listWhere() hands both to
 * the grid. Export and print read the rows back from the grid, not from the database. m_boxes and
 * m_ranges run parallel to the setup's lists, and the code pairs them by index.
 */
#include "RecordWindow.h"

#include "platform/BandReport.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DateBox.h"
#include "platform/Messages.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RecordWindow::RecordWindow(RecordWindowSetup setup, QWidget *parent)
    : QDialog(parent), m_setup(std::move(setup))
{
    // Closing the window destroys it, so a pointer to it or its widgets must not outlive the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_setup.caption);
    buildUi();
    // Comes before the first listing, because a window that opens with a search reads its
    // conditions from these widgets.
    startValues();
    switch (m_setup.opening) {
    case RecordWindowSetup::Opening::AllRows:
        listWhere({}, {});
        break;
    case RecordWindowSetup::Opening::Search:
        search();
        break;
    // Needs at least one date range in the setup, as first() may not be called on an empty list.
    // No upper bound is set, and the range's check box stays unticked.
    case RecordWindowSetup::Opening::SinceMidnight:
        listWhere(m_setup.dateRanges.first().column + u" >= ?"_s,
                  {Clock::midnight(Clock::now().date())});
        break;
    }
}

void RecordWindow::buildUi()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->setStyleSheet(u"QToolButton { padding: 6px 14px; }"_s);
    m_query = m_toolBar->addAction(u"查询"_s);
    connect(m_query, &QAction::triggered, this, &RecordWindow::search);
    connect(m_toolBar->addAction(u"导出Excel"_s), &QAction::triggered, this, &RecordWindow::exportToExcel);
    connect(m_toolBar->addAction(u"打印"_s), &QAction::triggered, this, &RecordWindow::print);
    // Kept as the mark before which addCommand() inserts, so added commands stand in the order
    // they were added, ahead of this separator.
    m_beforeExit = m_toolBar->addSeparator();
    connect(m_toolBar->addAction(u"退出"_s), &QAction::triggered, this, &RecordWindow::close);

    m_grid = new DataGrid(m_setup.db, this);
    m_grid->setColumns(m_setup.columns);
    m_grid->setKeyField(m_setup.keyField);
    m_grid->setFooter(m_setup.footer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolBar);
    // The tool bar and the query action must exist by now: buildConditions() looks up the action's
    // button.
    layout->addWidget(buildConditions());
    layout->addWidget(m_grid, 1);
    resize(900, 600);
}

QWidget *RecordWindow::buildConditions()
{
    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    int cell = 0;
    // Four label and editor pairs to a row, two grid columns each: the sixth pair (cell 5) lands
    // in row 1, columns 2 and 3.
    auto place = [&](const QString &label, QWidget *editor) {
        grid->addWidget(new QLabel(label, group), cell / 4, (cell % 4) * 2);
        grid->addWidget(editor, cell / 4, (cell % 4) * 2 + 1);
        ++cell;
    };
    for (const RecordWindowSetup::Box &b : m_setup.boxes) {
        auto *edit = new QLineEdit(group);
        // box() finds the editor by this name.
        edit->setObjectName(b.column);
        m_boxes.append(edit);
        place(b.label, edit);
    }
    if (m_setup.choice) {
        m_choice = new QComboBox(group);
        m_choice->setObjectName(m_setup.choice->column);
        m_choice->addItems(m_setup.choice->items);
        place(m_setup.choice->label, m_choice);
    }

    // The first row below the pairs, rounded up: 4 cells give row 1, 5 cells give row 2, none
    // gives row 0.
    int row = (cell + 3) / 4;
    for (const RecordWindowSetup::DateRange &range : m_setup.dateRanges) {
        RangeWidgets w{new QCheckBox(range.label, group), new DateBox(group), new DateBox(group)};
        auto *line = new QHBoxLayout;
        line->addWidget(w.check);
        for (QDateEdit *picker : {w.from, w.to}) {
            // The pickers start disabled to match the unticked check box, since toggled comes only
            // when the state changes.
            picker->setEnabled(false);
            connect(w.check, &QCheckBox::toggled, picker, &QWidget::setEnabled);
        }
        line->addWidget(w.from);
        line->addWidget(new QLabel(u"至"_s, group));
        line->addWidget(w.to);
        line->addStretch();
        grid->addLayout(line, row++, 0, 1, 8);
        m_ranges.append(w);
    }
    // Enter in any condition runs the query, as Ctrl+S does.
    auto *query = qobject_cast<QAbstractButton *>(m_toolBar->widgetForAction(m_query));
    QList<QWidget *> conditions(m_boxes.cbegin(), m_boxes.cend());
    if (m_choice)
        conditions.append(m_choice);
    for (const RangeWidgets &w : std::as_const(m_ranges))
        conditions << w.from << w.to;
    QList<WindowKeys::Action> queries;
    // Goes through the button, not search() itself, so a disabled query command also stops Enter.
    for (QWidget *condition : std::as_const(conditions))
        queries.append({condition, [query] { query->click(); }});
    WindowKeys::apply(this, {.main = query, .actions = queries});
    return group;
}

void RecordWindow::startValues()
{
    const QDate today = Clock::now().date();
    const QDate first = m_setup.firstDate.isValid() ? m_setup.firstDate : today.addDays(-1);
    for (const RangeWidgets &w : m_ranges) {
        w.check->setChecked(false);
        w.from->setDate(first);
        // The upper bound is a midnight, so tomorrow is needed to take in all of today.
        w.to->setDate(today.addDays(1));
    }
    for (QLineEdit *edit : m_boxes)
        edit->clear();
    if (m_choice)
        m_choice->setCurrentIndex(0);
    // The barcode box where the window has one: a scanned barcode is the usual condition.
    if (QLineEdit *first = box(u"条形码"_s) ? box(u"条形码"_s) : m_boxes.value(0))
        first->setFocus();
}

QAction *RecordWindow::addCommand(const QString &text)
{
    auto *action = new QAction(text, m_toolBar);
    m_toolBar->insertAction(m_beforeExit, action);
    return action;
}

// Null when no box stands for the column; the first one wins if two do.
QLineEdit *RecordWindow::box(const QString &column) const
{
    for (QLineEdit *edit : m_boxes) {
        if (edit->objectName() == column)
            return edit;
    }
    return nullptr;
}

void RecordWindow::AddSqlAnd(QString &where)
{
    if (!where.isEmpty())
        where += u" and "_s;
}

void RecordWindow::search()
{
    // All ranges are checked before any condition is built, so a reversed one leaves the listing
    // as it was. Equal dates pass.
    for (int i = 0; i < m_ranges.size(); ++i) {
        if (m_ranges[i].check->isChecked() && m_ranges[i].to->date() < m_ranges[i].from->date()) {
            Messages::inform(this, m_setup.dateRanges[i].reversedText);
            return;
        }
    }

    // A box's text equals the whole column, letter case aside.
    QString where;
    // Bound by position: each value must be appended in the order its placeholder enters the text,
    // here boxes, ranges, then the choice.
    QVariantList values;
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i]->text().isEmpty())
            continue;
        AddSqlAnd(where);
        where += SqlLike::equals(m_setup.boxes[i].column, m_setup.db);
        // Each filled box adds one value, folded to match the comparison that SqlLike::equals()
        // writes.
        values.append(SqlLike::foldCase(m_boxes[i]->text()));
    }
    for (int i = 0; i < m_ranges.size(); ++i) {
        if (!m_ranges[i].check->isChecked())
            continue;
        const QString &column = m_setup.dateRanges[i].column;
        AddSqlAnd(where);
        where += column + u" >= ? and "_s + column + u" <= ?"_s;
        // Both ends count: 9 to 11 March covers the 9th and 10th in full and the first instant of
        // the 11th.
        values << Clock::midnight(m_ranges[i].from->date()) << Clock::midnight(m_ranges[i].to->date());
    }
    // Added whatever else is filled in, so a window with a choice always has a condition to list
    // by.
    if (m_choice) {
        AddSqlAnd(where);
        where += m_setup.choice->column + u" = ?"_s;
        values.append(m_choice->currentText());
    }
    if (!where.isEmpty())
        listWhere(where, values);
}

// Column names come from the window's setup, never from what was typed; every value is bound.
void RecordWindow::listWhere(const QString &where, const QVariantList &values)
{
    SqlStatement from{m_setup.table, {}};
    if (m_setup.source) {
        from = m_setup.source();
        // The select becomes a named subquery, so the conditions apply to its result columns:
        // "select * from (select ...) listed where ...".
        from.text = u'(' + from.text + u") listed"_s;
    }
    QString select = u"select * from "_s + from.text;
    if (!where.isEmpty())
        select += u" where "_s + where;
    // The source's values go first because its placeholders stand before those of the where
    // clause.
    m_grid->setQuery(select, from.values + values);
}

void RecordWindow::exportToExcel()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
    // The setup must provide exportRows; calling an empty std::function throws.
    m_setup.exportRows(*rows, this);
}

QList<ReportColumn> RecordWindow::printLayout() const
{
    // Field positions are looked up in the Shown form, the one print() passes to the report;
    // another form there could shift the columns.
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    QList<ReportColumn> columns;
    for (const RecordWindowSetup::PrintColumn &c : m_setup.printColumns)
        columns.append({c.caption, rows->fieldIndex(c.field)});
    return columns;
}

void RecordWindow::print()
{
    BandReport(printLayout()).preview(*m_grid->shownRows(DataGridRows::Form::Shown), this);
}
