/*
 * Takes back goods against one earlier sale line. A barcode search loads the matching lines, with
 * the units already returned, into m_sales; grid row r shows m_sales[r], and that shared index
 * ties the current row to its record. Choosing a row fills the quantity, amount and way of refund,
 * and a changed quantity reprices the amount. 退货 then checks the entries, asks, and writes through
 * one booking. A refusal leaves the window open with its entries; a stored return closes it.
 */
#include "CustomerRefundUt.h"

#include "bookings/CustomerReturn.h"
#include "bookings/SaleBooking.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/NumberEdit.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Units of the sale line returned before, as the search reads them alongside the line.
const QString ReturnedField = u"已退数量"_s;

// These columns pass through Money on display, so prices in the list read like the text in 退还金额.
bool isMoneyColumn(const QString &column)
{
    return column == u"销售单价"_s || column == u"合计"_s;
}

// Reads the alias the search query gives its subquery, so it suits only records loaded by search.
// A record without that field would count as 0 returned.
qint64 returnedOf(const QSqlRecord &sale)
{
    return sale.value(ReturnedField).toLongLong();
}

// Units of the sale line not returned yet.
qint64 returnableOf(const QSqlRecord &sale)
{
    // 5 sold and 2 returned leave 3. If the returns exceed the line, 6 against 5, the result is 0
    // and not -1.
    return std::max<qint64>(sale.value(u"数量"_s).toLongLong() - returnedOf(sale), 0);
}

} // namespace

TCustomerRefundFm::TCustomerRefundFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing asks first while the outcome of a commit is unknown, because m_attempt is a member
    // and is lost with the window.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    // The window deletes itself on close, so it must be created with new and not used by the
    // caller afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"顾客退货"_s);
    setWindowState(Qt::WindowMaximized);
    buildUi();
    m_barcode->setFocus();
}

const QStringList &TCustomerRefundFm::columns()
{
    // Each name serves both as a heading and as the field name showRows looks up in the sale
    // record. The order here is the column order of the grid.
    static const QStringList list = {u"条形码"_s,   u"商品名称"_s, u"日期"_s,   u"销售单价"_s,
                                     u"数量"_s,     u"合计"_s,     u"支付方式"_s, u"商品id"_s,
                                     u"销售单号"_s, u"管理员"_s};
    return list;
}

void TCustomerRefundFm::buildUi()
{
    m_grid = new QTableWidget(0, int(columns().size()), this);
    m_grid->setHorizontalHeaderLabels(columns());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // Tab leaves the list for the next box, as in every window; arrow keys move in it.
    m_grid->setTabKeyNavigation(false);
    // The boxes follow the current row, however it moved there (mouse, arrow keys, a new search).
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row) { fillFrom(row); });
    // This signal stays silent when the row that is already current is clicked. cellClicked above
    // covers that case and refills boxes edited by hand.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { fillFrom(current.row()); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buildEntryPanel());
    resize(900, 600);
}

QWidget *TCustomerRefundFm::buildEntryPanel()
{
    auto *panel = new QWidget(this);
    auto *row = new QHBoxLayout(panel);

    auto *find = new QGroupBox(panel);
    auto *findRow = new QHBoxLayout(find);
    m_barcode = new QLineEdit(find);
    m_barcode->setObjectName(u"条形码"_s);
    m_search = new QPushButton(u"搜索"_s, find);
    findRow->addWidget(new QLabel(u"条形码"_s, find));
    findRow->addWidget(m_barcode);
    findRow->addWidget(m_search);
    connect(m_search, &QPushButton::clicked, this, &TCustomerRefundFm::search);

    auto *entry = new QGroupBox(panel);
    auto *grid = new QGridLayout(entry);
    m_quantity = new NumberEdit(NumberEdit::Kind::Whole, entry);
    m_quantity->setObjectName(u"退货数量"_s);
    m_quantity->setText(u"1"_s);
    m_amount = new NumberEdit(NumberEdit::Kind::Decimal, entry);
    m_amount->setObjectName(u"退还金额"_s);
    m_amount->setText(u"0"_s);
    m_way = new QLineEdit(CustomerReturn::CashRefund, entry);
    m_way->setObjectName(u"退还方式"_s);
    m_way->setReadOnly(true);
    const QList<QLineEdit *> boxes = {m_quantity, m_amount, m_way};
    // The object name doubles as the label text, so it has to be set before this loop.
    for (int i = 0; i < boxes.size(); ++i) {
        grid->addWidget(new QLabel(boxes[i]->objectName(), entry), 0, i);
        grid->addWidget(boxes[i], 1, i);
    }
    connect(m_quantity, &QLineEdit::textChanged, this, &TCustomerRefundFm::followQuantity);

    auto *refund = new QPushButton(u"退货"_s, panel);
    auto *back = new QPushButton(u"返回"_s, panel);
    connect(refund, &QPushButton::clicked, this, [this] {
        if (TuiHuo())
            accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in 条形码 searches; in 退货数量 it goes on to 退还金额, and there it takes back.
    WindowKeys::apply(this, {.main = refund, .cancel = back, .actions = {{m_barcode, [this] { search(); }}}});

    row->addWidget(find, 2);
    row->addWidget(entry, 3);
    row->addWidget(refund);
    row->addWidget(back);
    return panel;
}

void TCustomerRefundFm::search()
{
    const QString barcode = m_barcode->text().trimmed();
    if (barcode.isEmpty())
        return;
    // The barcode as typed comes first, then the newest sale.
    QSqlQuery q(Session::db());
    // The subquery adds up the returns booked against each line, and coalesce turns no returns
    // into 0. The first ? takes the folded barcode for the match, the second the barcode as typed
    // for the sort; the bind calls must keep that order.
    q.prepare(u"select s.*, (select coalesce(sum(r.数量), 0) from 退货记录 r where r.销售记录id = s.id) as "_s
              + ReturnedField + u" from 销售记录 s where "_s + SqlLike::equals(u"s.条形码"_s, Session::db())
              + u" order by case when s.条形码 = ? then 0 else 1 end, s.日期 desc, s.id desc"_s);
    q.addBindValue(SqlLike::foldCase(barcode));
    q.addBindValue(barcode);
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    // An empty barcode or a failed query has left before this point, so the earlier result stays
    // on screen in those cases.
    m_sales.clear();
    while (q.next())
        m_sales.append(q.record());
    // m_sales is complete before the grid changes, since changing the row count can move the
    // current row and so call fillFrom.
    showRows();
    if (m_sales.isEmpty()) {
        Messages::inform(this, u"没有找到!"_s);
        return;
    }
    m_grid->selectRow(0);
    // Called outright because selectRow reports no change of row when row 0 was current already,
    // as it can be after a second search.
    fillFrom(0);
}

void TCustomerRefundFm::showRows()
{
    m_grid->setRowCount(int(m_sales.size()));
    for (int r = 0; r < m_sales.size(); ++r) {
        for (int c = 0; c < columns().size(); ++c) {
            const QVariant value = m_sales[r].value(columns()[c]);
            QString text = isMoneyColumn(columns()[c]) ? Money::fromStored(value).toString()
                                                       : value.toString();
            // QVariant alone would print a date and time in ISO form, with a T in the middle.
            if (value.metaType().id() == QMetaType::QDateTime)
                text = value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
            m_grid->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    m_grid->resizeColumnsToContents();
}

// Gives an index into m_sales, or -1 when no row is current or no record stands behind it, so
// callers need only test for a negative value.
int TCustomerRefundFm::currentRow() const
{
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_sales.size() ? row : -1;
}

void TCustomerRefundFm::fillFrom(int row)
{
    // An invalid index reports row -1, as when the grid loses its current row.
    if (row < 0 || row >= m_sales.size())
        return;
    // What is left of the line: the whole line total while nothing came back, else the unit price
    // times the units left.
    const QSqlRecord &sale = m_sales[row];
    const qint64 left = returnableOf(sale);
    // A line of 3 at 10.00 with a total of 28.00 offers 28.00 while nothing came back. After one
    // unit was returned it offers 2 times 10.00, so 20.00.
    const std::optional<Money> amount = returnedOf(sale) == 0
        ? Money::fromStored(sale.value(u"合计"_s))
        : Money::fromStored(sale.value(u"销售单价"_s)).times(std::int64_t(left));
    // A changed quantity runs followQuantity, which writes unit price times quantity into 退还金额.
    // The amount must be set after it so that the line total wins: 28.00 and not 30.00 in the
    // example above.
    m_quantity->setText(QString::number(left));
    m_amount->setText(amount.value_or(Money()).toString());
    m_way->setText(CustomerReturn::refundWayOf(sale));
}

// Runs when 退货数量 changes, whether typed or set by fillFrom: 2 at 12.50 gives 25.00. With no
// current row, a malformed number or no product from times, the amount stays as it is. An amount
// typed by hand lasts until the quantity changes again.
void TCustomerRefundFm::followQuantity()
{
    const int row = currentRow();
    bool whole = false;
    const qint64 quantity = m_quantity->text().toLongLong(&whole);
    if (row < 0 || !whole)
        return;
    const Money unitPrice = Money::fromStored(m_sales[row].value(u"销售单价"_s));
    if (const std::optional<Money> amount = unitPrice.times(std::int64_t(quantity)))
        m_amount->setText(amount->toString());
}

bool TCustomerRefundFm::TuiHuo()
{
    const QString quantityText = m_quantity->text().trimmed();
    const QString amountText = m_amount->text().trimmed();
    bool whole = false;
    const qint64 quantity = quantityText.toLongLong(&whole);
    const std::optional<Money> amount = m_amount->money();
    // A pasted or malformed number counts as not filled in.
    if (quantityText == u"0"_s || amountText == u"0"_s || !whole || quantity < 1 || !amount) {
        Messages::inform(this, u"请填写退货数量和退还金额!"_s);
        return false;
    }
    const int row = currentRow();
    if (row < 0)
        return false;
    // A copy, so the question and the booking refer to the same line even if m_sales changes while
    // a message is open.
    const QSqlRecord sale = m_sales[row];
    // Refused before the question; the booking counts again, as another counter may take some back.
    if (quantity > returnableOf(sale)) {
        Messages::inform(this, CustomerReturn::tooManyText(returnedOf(sale), returnableOf(sale)));
        return false;
    }
    const QString question = u"您确定退的是: \" "_s + sale.value(u"商品名称"_s).toString() + u'"';
    if (!Messages::ask(this, question))
        return false;
    if (!writeReturn(sale, quantity, *amount))
        return false;
    Messages::inform(this, u"完成!"_s);
    return true;
}

// The booking has ended when it returns: its refusal or failure is shown with no lock held.
bool TCustomerRefundFm::writeReturn(const QSqlRecord &sale, qint64 quantity, Money amount)
{
    // The request carries the sale record and not the text of 退还方式, so that box is for display
    // only. The attempt key is filled in later, as Booking::once supplies it.
    CustomerReturn::Request request{sale, quantity, amount, Session::operatorName(), Clock::now()};
    const Booking::Result<Booking::Done> written =
        Booking::once<Booking::Done>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            request.attemptKey = key;
            return CustomerReturn::write(db, request);
        });
    if (written.ok()) {
        // A stored return can still carry a note; it is shown before TuiHuo reports 完成!.
        if (!written.note().isEmpty())
            Messages::inform(this, written.note());
        return true;
    }
    Messages::tellWhyNot(this, Booking::isNotice(written.failure()), written.failure().text);
    return false;
}
