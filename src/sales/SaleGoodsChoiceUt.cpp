/*
 * Shows the goods rows found by a search in a grid and returns the id of the one picked. Grid row
 * r shows m_rows[r], and chooseCurrent relies on that to get from the selection to the id, so the
 * grid must not be sorted or filtered on its own. The static choose wraps the whole exchange and
 * copies the result out while the dialog closes.
 */
#include "SaleGoodsChoiceUt.h"

#include "platform/Modal.h"
#include "platform/Money.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// One list serves as headings, field names and column order, so these three cannot drift apart.
const QStringList &TSaleGoodsChoiceFm::columns()
{
    static const QStringList list = {u"条形码"_s, u"商品名称"_s, u"商品类型"_s,
                                     u"定价"_s,   u"库存"_s,     u"存放位置"_s};
    return list;
}

TSaleGoodsChoiceFm::TSaleGoodsChoiceFm(const QList<QSqlRecord> &rows, QWidget *parent)
    : QDialog(parent)
    , m_rows(rows)
{
    setWindowTitle(u"选择商品"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    buildUi();
}

std::optional<qint64> TSaleGoodsChoiceFm::choose(const QList<QSqlRecord> &rows, QWidget *parent)
{
    // Shown modal, the dialog deletes itself on closing; the choice is taken as it closes.
    std::optional<qint64> chosen;
    auto *dialog = new TSaleGoodsChoiceFm(rows, parent);
    // The lambda writes into a local of choose, which works because showModal comes back only
    // after the dialog has closed.
    connect(dialog, &QDialog::finished, dialog, [&chosen, dialog] { chosen = dialog->chosen(); });
    Modal::showModal(dialog);
    return chosen;
}

void TSaleGoodsChoiceFm::buildUi()
{
    m_grid = new QTableWidget(int(m_rows.size()), int(columns().size()), this);
    m_grid->setHorizontalHeaderLabels(columns());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < columns().size(); ++c) {
            const QVariant value = m_rows[r].value(columns()[c]);
            // The price is stored as Money's raw number and has to be converted to be readable;
            // the other columns are shown as stored.
            const QString text = columns()[c] == u"定价"_s ? Money::fromStored(value).toString()
                                                           : value.toString();
            m_grid->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    if (!m_rows.isEmpty())
        m_grid->selectRow(0);
    m_grid->resizeColumnsToContents();
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TSaleGoodsChoiceFm::chooseCurrent);

    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    connect(ok, &QPushButton::clicked, this, &TSaleGoodsChoiceFm::chooseCurrent);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_chosen.reset();
        reject();
    });
    // Enter in the grid goes through the 确定 button, so it takes the same path as a click.
    WindowKeys::apply(this, {.main = ok, .cancel = cancel, .actions = {{m_grid, [ok] { ok->click(); }}}});
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    resize(640, 360);
    m_grid->setFocus();
}

void TSaleGoodsChoiceFm::chooseCurrent()
{
    const int row = m_grid->currentRow();
    // With no rows there is no current row (-1), and the dialog stays open without a choice.
    if (row < 0 || row >= m_rows.size())
        return;
    // Set before accept, because accept emits finished and choose reads the id at that moment.
    m_chosen = m_rows[row].value(u"商品id"_s).toLongLong();
    accept();
}
