/*
 * Runs the shop's data checks on the window's own thread and shows the findings in a table that
 * can be printed or exported. A check fills m_report, showReport() turns that into the summary
 * line and the table rows, and both outputs then read the table's cells, so they give what is on
 * the screen. Progress reporting lets events run in the middle of a check, so m_running keeps a
 * second check from starting and the window from closing until the first one returns.
 */
#include "ShopAuditUt.h"

#include "core/Session.h"
#include "platform/BandReport.h"
#include "platform/DmUt.h"
#include "platform/Messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Sets the table's column count and headings and the printed columns. showReport() fills its cells
// in this same order, so a new column has to be added in both places.
const QStringList FindingColumns = {u"类别"_s, u"数据表"_s, u"行"_s, u"说明"_s};

// The list as a report walks it: its column titles and the texts of its cells.
class ListedFindings : public ReportRows
{
public:
    // Only a reference is kept, so the table must outlive this object; exportToExcel() and print()
    // make one just for the call.
    explicit ListedFindings(const QTableWidget &list) : m_list(list) {}

    int fieldCount() const override { return m_list.columnCount(); }
    QString fieldName(int field) const override { return FindingColumns.value(field); }
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override
    {
        for (int row = 0; row < m_list.rowCount(); ++row) {
            QVariantList values;
            // An item's text is read without a null test, which holds because showReport() sets an
            // item in every column of every row it adds.
            for (int column = 0; column < m_list.columnCount(); ++column)
                values.append(m_list.item(row, column)->text());
            if (!visit(values))
                return;
        }
    }

private:
    const QTableWidget &m_list;
};

} // namespace

TShopAuditFm::TShopAuditFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing destroys the dialog, so it has to be created with new, and a pointer to it is dead
    // once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
}

void TShopAuditFm::buildUi()
{
    setWindowTitle(u"数据检查"_s);
    m_summary = new QLabel(u"核对出租、销售、库存和会员的数据是否相符。只读取数据，不作任何修改。"_s, this);
    m_summary->setWordWrap(true);
    m_progress = new QProgressBar(this);
    // An empty bar until the first check; a range of 0 to 0 would show Qt's moving busy bar
    // instead.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_list = new QTableWidget(0, int(FindingColumns.size()), this);
    m_list->setHorizontalHeaderLabels(FindingColumns);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();

    auto *buttons = new QHBoxLayout;
    const QList<std::pair<QString, void (TShopAuditFm::*)()>> actions = {
        {u"重新检查"_s, &TShopAuditFm::check},
        {u"导出Excel"_s, &TShopAuditFm::exportToExcel},
        {u"打印"_s, &TShopAuditFm::print},
    };
    for (const auto &[caption, action] : actions) {
        auto *button = new QPushButton(caption, this);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
        // check() disables the buttons in this list while it runs; one left out would stay
        // enabled.
        m_buttons.append(button);
    }
    buttons->addStretch();
    auto *close = new QPushButton(u"关闭"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    m_buttons.append(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_progress);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(860, 520);
}

QString TShopAuditFm::summary() const
{
    return m_summary->text();
}

// The first opening checks at once, once the window is on the screen to show how far it is.
void TShopAuditFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_checkedOnce)
        QTimer::singleShot(0, this, &TShopAuditFm::check);
    m_checkedOnce = true;
}

// The checks run on this thread: the window is not closed under them.
void TShopAuditFm::closeEvent(QCloseEvent *event)
{
    // An accepted close would delete the dialog while check() is still using its members.
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TShopAuditFm::check()
{
    // The progress lets the window's own events run: a check asked for meanwhile waits for none.
    if (m_running)
        return;
    m_running = true;
    // Set here as well as in showEvent(), so a check made before the window is first shown counts
    // as the first and is not repeated.
    m_checkedOnce = true;
    for (QPushButton *button : std::as_const(m_buttons))
        button->setEnabled(false);
    m_list->setRowCount(0);
    // m_report changes only when the run returns; until then report() still gives the previous
    // result.
    m_report = ShopAudit::run(Session::db(), [this](int done, int total) { showProgress(done, total); });
    for (QPushButton *button : std::as_const(m_buttons))
        button->setEnabled(true);
    // Cleared before the result is shown, so the error message in showReport() does not come up
    // while the window still counts as busy.
    m_running = false;
    showReport();
}

void TShopAuditFm::showProgress(int done, int total)
{
    // The range goes first because QProgressBar ignores a value outside its current one: with the
    // initial 0 to 1, a done of 3 would be dropped.
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_summary->setText(u"正在检查（%1/%2）……"_s.arg(done).arg(total));
    // Painted between two checks; the operator's clicks wait for the end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TShopAuditFm::showReport()
{
    QString text = ShopAudit::summary(m_report);
    // A finished run ends its summary with a full stop or a pointer to the table; a failed one
    // keeps the bare text, which is also shown as an error below.
    if (m_report.ran())
        text += m_report.findings.isEmpty() ? u"。"_s : u"，见下表。"_s;
    m_summary->setText(text);
    const QList<ShopAudit::Finding> findings = ShopAudit::faultsFirst(m_report);
    m_list->setRowCount(int(findings.size()));
    for (int row = 0; row < findings.size(); ++row) {
        const ShopAudit::Finding &f = findings[row];
        const QStringList cells = {ShopAudit::kindName(f.kind), f.table, f.row, f.text};
        for (int column = 0; column < cells.size(); ++column)
            m_list->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_list->resizeColumnsToContents();
    if (!m_report.ran())
        Messages::error(this, m_summary->text());
}

void TShopAuditFm::exportToExcel()
{
    TDmFm::instance()->ExportToExcel(ListedFindings(*m_list), 0, m_list->columnCount() - 1, this);
}

void TShopAuditFm::print()
{
    QList<ReportColumn> columns;
    // Pairs each title with the position of its value in the rows that forEachRow() hands out.
    for (int field = 0; field < FindingColumns.size(); ++field)
        columns.append({FindingColumns[field], field});
    BandReport(columns).preview(ListedFindings(*m_list), this);
}
