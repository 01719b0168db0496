/*
 * Runs the sales desk: a barcode search yields a goods row, makeLine prices it, and the line joins
 * the cart until sell books the cart as one order. m_cart holds the lines and m_cartList shows
 * them row for row, so both must change together, followed by CountPrice for texts and totals. The
 * line total leads; unit price and factor are derived from it. Reading a member card sets the card
 * number and factor, so it belongs before the goods. m_attempt outlives a single sell, which lets
 * the question on closing know of an unsettled booking.
 */
#include "SaleUt.h"

#include "bookings/OrderCounter.h"
#include "bookings/SaleBooking.h"
#include "core/MemberCard.h"
#include "core/Receipt.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/NumberEdit.h"
#include "platform/NumberText.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"
#include "sales/SaleGoodsChoiceUt.h"
#include "sales/SalePriceXiuGaiUt.h"
#include "sales/SalesStock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// showLine fills its texts in this same order; the two lists must be changed together.
const QStringList CartColumns = {u"条形码"_s, u"商品名称"_s, u"定价"_s, u"销售单价"_s,
                                 u"数量"_s,   u"折扣"_s,     u"合计"_s, u"商品id"_s};

QSqlDatabase shopDb() { return Session::db(); }

// The box takes no focus, so Tab moves past it.
QLineEdit *displayBox(const QString &name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

} // namespace

TSaleFm::TSaleFm(QWidget *parent)
    : QDialog(parent)
{
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"销售"_s);
    buildUi();
}

void TSaleFm::buildUi()
{
    // Made top to bottom, so that Tab goes the same way.
    auto *layout = new QVBoxLayout(this);
    // The parts must exist before WindowKeys::apply below, which is given their pointers.
    layout->addWidget(buildHeader());
    layout->addWidget(buildGoodsRow());
    layout->addWidget(buildMemberRow());
    layout->addWidget(buildCart(), 1);
    layout->addLayout(buildPaymentRow());
    layout->addWidget(buildButtons());
    resize(860, 560);
    // Enter belongs to the boxes, so a scanner never sells by accident; on the cart it does what a
    // double click does.
    WindowKeys::apply(this, {.actions = {{m_barcode, [this] { SpFind(); }},
                                         {m_quantity, [this] { focusBarcode(); }},
                                         {m_factor, [this] { focusBarcode(); }},
                                         {m_card, [this] { readCard(); }},
                                         {m_cartList, [this] { changeLineTotal(); }}},
                             .focusKeys = {{QKeySequence(Qt::Key_F2), m_barcode}, {QKeySequence(Qt::Key_F3), m_card}}});
}

QWidget *TSaleFm::buildCart()
{
    m_cartList = new QTreeWidget(this);
    m_cartList->setObjectName(u"购物车"_s);
    m_cartList->setHeaderLabels(CartColumns);
    m_cartList->setRootIsDecorated(false);
    m_cartList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cartList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_cartList, &QTreeWidget::itemDoubleClicked, this, &TSaleFm::changeLineTotal);
    return m_cartList;
}

QLayout *TSaleFm::buildPaymentRow()
{
    m_payment = new QComboBox(this);
    m_payment->setObjectName(u"支付方式"_s);
    // The ways of the list only: a way typed in would sell the goods with no money in the books.
    m_payment->setEditable(false);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"支付方式:"_s, this));
    row->addWidget(m_payment);
    row->addStretch();
    return row;
}

QWidget *TSaleFm::buildHeader()
{
    auto *band = new QWidget(this);
    band->setAutoFillBackground(true);
    band->setStyleSheet(u"background-color: #1f2d3d; color: #ffd966;"_s);
    auto *row = new QHBoxLayout(band);
    auto value = [band, row](const QString &caption, int pointSize) {
        row->addWidget(new QLabel(caption + u':', band));
        auto *label = new QLabel(band);
        // The caption becomes the object name, by which headerText finds the label again. The
        // caption label in front of it stays unnamed.
        label->setObjectName(caption);
        // The band's style sheet sets the font of its labels, so the size goes there too.
        label->setStyleSheet(u"font-size: %1pt; font-weight: bold;"_s.arg(pointSize));
        label->setMinimumWidth(pointSize * 6);
        row->addWidget(label);
        row->addSpacing(24);
        return label;
    };
    m_total = value(u"合计"_s, 28);
    m_lineCount = value(u"数量"_s, 16);
    m_number = value(u"单据号"_s, 16);
    row->addStretch();
    return band;
}

QWidget *TSaleFm::buildGoodsRow()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    m_barcode = new QLineEdit(box);
    m_barcode->setObjectName(u"条形码"_s);
    m_quantity = new NumberEdit(NumberEdit::Kind::Whole, box);
    m_quantity->setObjectName(u"数量"_s);
    m_factor = new NumberEdit(NumberEdit::Kind::Decimal, box);
    m_factor->setObjectName(u"折扣"_s);
    row->addWidget(new QLabel(u"条形码   : [F2]"_s, box));
    row->addWidget(m_barcode, 2);
    row->addWidget(new QLabel(u"数量"_s, box));
    row->addWidget(m_quantity);
    row->addWidget(new QLabel(u"折扣"_s, box));
    row->addWidget(m_factor);
    return box;
}

QWidget *TSaleFm::buildMemberRow()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    m_card = new QLineEdit(box);
    m_card->setObjectName(u"会员卡号"_s);
    row->addWidget(new QLabel(u"会员卡号:  [F3]"_s, box));
    row->addWidget(m_card, 2);
    m_name = displayBox(u"姓名"_s, box);
    m_type = displayBox(u"类型"_s, box);
    m_balance = displayBox(u"卡内金额"_s, box);
    m_unreturned = displayBox(u"未还数量"_s, box);
    // The object name of each box is also its visible caption, so renaming a box changes the
    // window.
    for (QLineEdit *shown : {m_name, m_type, m_balance, m_unreturned}) {
        row->addWidget(new QLabel(shown->objectName(), box));
        row->addWidget(shown, 1);
    }
    return box;
}

QWidget *TSaleFm::buildButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    QPushButton *sellButton = new QPushButton(u"销售"_s, box);
    QPushButton *removeButton = new QPushButton(u"取消"_s, box);
    QPushButton *reprintButton = new QPushButton(u"重印"_s, box);
    QPushButton *closeButton = new QPushButton(u"关闭"_s, box);
    connect(sellButton, &QPushButton::clicked, this, &TSaleFm::sell);
    // The printer name is read at the click, so a setting changed while the window is open counts.
    connect(reprintButton, &QPushButton::clicked, this,
            [this] { s_receipts.reprint(this, Receipt::current().printerName); });
    connect(removeButton, &QPushButton::clicked, this, &TSaleFm::removeLine);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch();
    row->addWidget(sellButton);
    row->addWidget(removeButton);
    row->addWidget(reprintButton);
    row->addWidget(closeButton);
    return box;
}

void TSaleFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The filled payment list marks the first show as done. Without this check, showing the window
    // again would reset the boxes while the cart kept its lines. If no payment way could be
    // loaded, the next show tries again.
    if (m_payment->count() > 0)
        return;
    IniData();
    SaleDanHao();
    QString error;
    m_payment->addItems(SaleBooking::paymentWays(shopDb(), &error));
    // Set again here because IniData ran while the list was still empty and could not select
    // anything.
    m_payment->setCurrentText(SaleBooking::CashPayment);
    if (!error.isEmpty())
        Messages::error(this, error);
}

QString TSaleFm::headerText(const QString &caption) const
{
    // The quantity box is also named 数量; asking for a QLabel is what finds the header's value
    // instead.
    const QLabel *label = findChild<QLabel *>(caption);
    return label ? label->text() : QString();
}

// Resets the boxes for the next customer but leaves the cart alone; sell empties that itself. The
// factor goes back to 1 here, since setWalkIn does not touch it.
void TSaleFm::IniData()
{
    m_total->setText(u"0"_s);
    m_lineCount->setText(u"0"_s);
    m_quantity->setText(u"1"_s);
    m_factor->setText(u"1"_s);
    m_card->clear();
    setWalkIn();
    m_barcode->clear();
    focusBarcode();
}

void TSaleFm::setWalkIn()
{
    // The sale is booked on m_cardNumber, not on the text of the card box, so a typed card number
    // has no effect until readCard has found it.
    m_cardNumber = WalkIn;
    m_name->setText(WalkIn);
    m_type->setText(WalkIn);
    m_balance->setText(u"0"_s);
    m_unreturned->setText(u"0"_s);
    // A walk-in has no card to pay from (after a card sale the box would still say so).
    m_payment->setCurrentText(SaleBooking::CashPayment);
}

void TSaleFm::focusBarcode()
{
    WindowKeys::focusSelected(m_barcode);
}

void TSaleFm::SaleDanHao()
{
    const Booking::Result<qint64> last = OrderCounter::last(shopDb(), OrderCounter::Sale);
    if (!last.ok()) {
        // No number is shown that a commit could not give; the commit refuses the same way.
        m_orderNumber = 0;
        m_number->clear();
        Messages::error(this, last.failure().text);
        return;
    }
    // This is a forecast. After a last order 41 the window shows 42, but the booking assigns the
    // real number, which is higher if another counter sells first.
    showOrderNumber(last.value() + 1);
}

void TSaleFm::showOrderNumber(qint64 next)
{
    m_orderNumber = next;
    m_number->setText(QString::number(m_orderNumber));
}

void TSaleFm::readCard()
{
    QString error;
    const std::optional<MemberCard> card = MemberCard::find(shopDb(), m_card->text(), &error);
    if (!card) {
        // A failed query and an unknown card both come back without a card; the error text tells
        // them apart. In both cases the previous customer stays in force.
        if (!error.isEmpty()) {
            Messages::error(this, error);
            return;
        }
        Messages::inform(this, MemberCard::NotFoundText);
        m_card->setFocus();
        m_card->selectAll();
        return;
    }
    m_cardNumber = card->cardNumber;
    m_name->setText(card->name);
    m_type->setText(card->typeName);
    m_balance->setText(card->balance.toString());
    if (!card->type) {
        Messages::inform(this, MemberCard::NoTypeText);
        return;
    }
    // The type's 折扣 as stored: one with more than four decimals is refused when goods are added,
    // never rounded without a word.
    m_factor->setText(NumberText::plain(card->type->discount));
    m_unreturned->setText(QString::number(card->unreturned));
    // An expired card brings a warning but is still used.
    if (card->expiredAt(Clock::now()))
        Messages::warn(this, MemberCard::ExpiredText);
    // Lines entered before the card was read were priced with the old factor.
    m_cart.clear();
    m_cartList->clear();
    // With the cart empty this sets the total and the number of lines back to 0.
    CountPrice();
    focusBarcode();
}

// Adds the goods for the typed barcode to the cart. The checks run before anything is changed, so
// a refused line leaves cart and list as they were.
void TSaleFm::SpFind()
{
    if (m_quantity->text().isEmpty()) {
        Messages::inform(this, u"请输入数量!"_s);
        m_quantity->setFocus();
        return;
    }
    bool whole = false;
    // A quantity of 0, or one that does not fit 64 bits, is replaced by 1. The correction is
    // written to the box because makeLine reads the quantity from there.
    if (const qint64 quantity = m_quantity->text().toLongLong(&whole); !whole || quantity < 1)
        m_quantity->setText(u"1"_s);
    if (m_factor->text().isEmpty())
        m_factor->setText(u"1"_s);
    const std::optional<QSqlRecord> goods = findGoods(m_barcode->text().trimmed());
    if (!goods)
        return;
    const std::optional<Line> line = makeLine(*goods);
    if (!line)
        return;
    // The sum is tried on a copy of the cart with the new line, so the cart never takes a line
    // that would push the total out of range.
    if (!SaleBooking::totalOf(QList<Line>(m_cart) << *line)) {
        Messages::inform(this, SaleBooking::OutOfRangeText);
        focusBarcode();
        return;
    }
    m_cart.append(*line);
    // The empty item must be there before CountPrice, which fills the list item of every cart line
    // through showLine.
    m_cartList->addTopLevelItem(new QTreeWidgetItem);
    CountPrice();
    m_cartList->setCurrentItem(m_cartList->topLevelItem(int(m_cart.size()) - 1));
    focusBarcode();
}

std::optional<QSqlRecord> TSaleFm::findGoods(const QString &text)
{
    // Letter case aside, the goods whose barcode contains the text; the barcode as typed comes first
    // (and so starts selected), then one that differs from it in letter case alone. The text is sought
    // in the barcode index alone and the rows that match are read by key: a scan over the whole rows
    // re-read the table from the file each time another counter had written.
    QSqlQuery q(shopDb());
    q.prepare(u"select 商品id, 条形码, 商品名称, 商品类型, 定价, 库存, 存放位置 from 销售库 where 库存 > 0 and "
              "商品id in (select 商品id from 销售库 where "_s + SqlLike::condition(u"条形码"_s, shopDb())
              + u") order by case when 条形码 = ? then 0 when "_s + SqlLike::equals(u"条形码"_s, shopDb())
              + u" then 1 else 2 end, 条形码, 商品id"_s);
    // The three values are bound by position: the pattern for the inner search, the barcode as
    // typed for rank 0 and its case-folded form for rank 1. Typing ab1 puts ab1 first, then AB1,
    // then xab12.
    q.addBindValue(SqlLike::contains(text));
    q.addBindValue(text);
    q.addBindValue(SqlLike::foldCase(text));
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return std::nullopt;
    }
    QList<QSqlRecord> rows;
    while (q.next())
        rows.append(q.record());
    // Goods with no stock left are excluded by the query, so they end here as well.
    if (rows.isEmpty()) {
        Messages::inform(this, u"没有找到该商品信息,请检查输入的信息是否正确!"_s);
        focusBarcode();
        return std::nullopt;
    }
    if (rows.size() == 1)
        return rows.first();
    const std::optional<qint64> chosen = TSaleGoodsChoiceFm::choose(rows, this);
    // After a cancel no row matches, and the loop falls through to the empty result without a
    // message.
    for (const QSqlRecord &row : rows) {
        if (chosen && row.value(u"商品id"_s).toLongLong() == *chosen)
            return row;
    }
    focusBarcode();
    return std::nullopt;
}

std::optional<TSaleFm::Line> TSaleFm::makeLine(const QSqlRecord &goods)
{
    // The box filters keys, but two points or more than four decimals still get through.
    const std::optional<Money> factor = m_factor->money();
    if (!factor) {
        Messages::inform(this, SalesStock::FactorRefusedText);
        m_factor->setFocus();
        m_factor->selectAll();
        return std::nullopt;
    }
    // SpFind has already made sure that the box holds a whole number of at least 1.
    const qint64 quantity = m_quantity->text().toLongLong();
    Line line;
    line.goodsId = goods.value(u"商品id"_s).toLongLong();
    line.barcode = goods.value(u"条形码"_s).toString();
    line.name = goods.value(u"商品名称"_s).toString();
    line.listPrice = Money::fromStored(goods.value(u"定价"_s));
    line.quantity = quantity;
    line.factor = *factor;
    // List price 20 with factor 0.85 gives a unit price of 17, and 3 pieces make 51. Either step
    // can leave the range of Money and then yields nothing, which refuses the line.
    const std::optional<Money> unitPrice = line.listPrice.times(factor->toDouble());
    const std::optional<Money> total = unitPrice ? unitPrice->times(std::int64_t(quantity)) : std::nullopt;
    if (!total) {
        Messages::inform(this, SaleBooking::OutOfRangeText);
        return std::nullopt;
    }
    line.unitPrice = *unitPrice;
    line.total = *total;
    return line;
}

// Derives unit price and factor of each line from its total, redraws the lines and sums the cart.
// It must run after each change to the cart.
void TSaleFm::CountPrice()
{
    for (int row = 0; row < m_cart.size(); ++row) {
        Line &line = m_cart[row];
        // The quantity is scaled up to a Money so that it can divide one. With list price 20 and 3
        // pieces, a total changed from 48 to 45 gives a unit price of 15 and a factor of 0.75. The
        // total itself is not recomputed, so 10 for 3 pieces stays 10 although the unit price
        // cannot be exact.
        line.unitPrice = line.total.dividedBy(Money::fromStored(line.quantity * Money::Scale))
                             .value_or(line.unitPrice);
        // Goods priced 0 have no factor to derive; the line keeps the one it was added with.
        line.factor = line.unitPrice.dividedBy(line.listPrice).value_or(line.factor);
        showLine(row);
    }
    const std::optional<Money> total = SaleBooking::totalOf(m_cart);
    m_total->setText(total ? total->toString() : SaleBooking::OutOfRangeText);
    m_lineCount->setText(QString::number(m_cart.size()));
}

void TSaleFm::showLine(int row)
{
    const Line &line = m_cart[row];
    QTreeWidgetItem *item = m_cartList->topLevelItem(row);
    const QStringList texts = {line.barcode,
                               line.name,
                               line.listPrice.toString(),
                               line.unitPrice.toString(),
                               QString::number(line.quantity),
                               line.factor.toString(),
                               line.total.toString(),
                               QString::number(line.goodsId)};
    for (int c = 0; c < texts.size(); ++c)
        item->setText(c, texts[c]);
}

// Works from the sale that was booked, not from the boxes, so the slip shows the moment, payment
// and lines that were stored. It has to run after the booking, because the card balance is read
// from the database here.
void TSaleFm::printReceipt(const SaleBooking::Sale &sale, qint64 orderNumber)
{
    Receipt::Content content{.title = u"销售单"_s,
                             .orderNumber = QString::number(orderNumber),
                             .moment = sale.moment,
                             .operatorName = sale.operatorName,
                             .cardNumber = sale.cardNumber,
                             .memberName = sale.name,
                             .totals = {{u"金额合计"_s, SaleBooking::totalOf(sale.lines).value_or(Money())}},
                             .payment = sale.payment,
                             .balanceAfter = Receipt::cardBalance(shopDb(), sale.cardNumber)};
    for (const SaleBooking::Line &line : sale.lines)
        content.items.append({u"%1 %2 ×%3"_s.arg(line.barcode, line.name).arg(line.quantity), line.total});
    const Receipt::Settings settings = Receipt::current();
    s_receipts.booked(this, Receipt::slip(content, Session::shop(), settings), settings.when, settings.printerName);
}

// Gathers the sale from cart and boxes; the key of the attempt is still missing and is added in
// sell.
SaleBooking::Sale TSaleFm::currentSale() const
{
    return {m_cart, m_cardNumber, m_name->text(), m_payment->currentText(),
            Session::operatorName(), Clock::now()};
}

int TSaleFm::selectedLine() const
{
    QTreeWidgetItem *item = m_cartList->currentItem();
    // -1 means that no line is current; the callers test for it before using it as an index into
    // m_cart.
    return item ? m_cartList->indexOfTopLevelItem(item) : -1;
}

void TSaleFm::changeLineTotal()
{
    if (m_cart.isEmpty())
        return;
    if (!Session::can(u"销售时修改价格"_s)) {
        Messages::inform(this, u"没有修改权限!"_s);
        return;
    }
    const int row = selectedLine();
    if (row < 0)
        return;
    if (const std::optional<Money> total = TSalePriceXiuGaiFm::ask(m_cart[row].total, this)) {
        // The new total is put in first because totalOf judges the cart as a whole; if the sum
        // leaves the range, the old total returns.
        const Money before = m_cart[row].total;
        m_cart[row].total = *total;
        if (!SaleBooking::totalOf(m_cart)) {
            m_cart[row].total = before;
            Messages::inform(this, SaleBooking::OutOfRangeText);
        }
    }
    CountPrice();
    focusBarcode();
}

void TSaleFm::removeLine()
{
    const int row = selectedLine();
    if (row < 0)
        return;
    // A reference into m_cart, valid only until removeAt below; the question is built from it
    // before that.
    const Line &line = m_cart[row];
    const QString question = u"您是否要删除\" "_s + line.barcode + u"\",\""_s + line.name + u'"';
    if (!Messages::ask(this, question))
        return;
    m_cart.removeAt(row);
    // takeTopLevelItem hands the item over to the caller, so it is deleted here.
    delete m_cartList->takeTopLevelItem(row);
    CountPrice();
    focusBarcode();
}

bool TSaleFm::sell()
{
    if (m_cart.isEmpty())
        return false;
    // The switch to cash comes before the question and before currentSale, so the operator
    // confirms, and the booking receives, the payment way now shown.
    if (m_cardNumber == WalkIn && m_payment->currentText() == SaleBooking::CardPayment) {
        m_payment->setCurrentText(SaleBooking::CashPayment);
        Messages::inform(this, WalkInPaysCashText);
    }
    if (!Messages::ask(this, u"您确定要销售这些商品? "_s))
        return false;
    // Taken once, after the confirmation; the same object is booked and then printed.
    SaleBooking::Sale sale = currentSale();
    const Booking::Result<qint64> sold =
        Booking::once<qint64>(m_attempt, shopDb, [&](const QSqlDatabase &db, const QString &key) {
            // The key belongs to the attempt, not to the cart, so it is filled in only when
            // Booking::once supplies it.
            sale.attemptKey = key;
            return SaleBooking::book(db, sale);
        });
    // A refused sale keeps the cart, the card and the payment way, so the operator can correct
    // something and sell again.
    if (!sold.ok()) {
        Messages::tellWhyNot(this, Booking::isNotice(sold.failure()), sold.failure().text);
        focusBarcode();
        return false;
    }
    const qint64 number = sold.value();
    // Compares the number shown with the one assigned: with 42 on the screen and 43 stored, both
    // are passed on. This must happen before showOrderNumber replaces m_orderNumber.
    Messages::inform(this, Booking::doneText(sold.note(), m_orderNumber, number));
    printReceipt(sale, number);
    IniData();
    // The number just stored is known; the next one is shown without asking the database again.
    showOrderNumber(number + 1);
    // Cart and list are emptied together; CountPrice is not needed because IniData has already set
    // the total and the number of lines to 0.
    m_cart.clear();
    m_cartList->clear();
    return true;
}
