/*
 * Runs the return desk: scanned barcodes become list rows of open rental records, and one commit
 * books the whole list. The list is the working state: the banner totals, the booking and the
 * slip's items are read back from its cell texts, so a rent changed in the list reaches them too.
 * The card number in a hidden box decides whose records a scan can find, so a member's card has to
 * be read before the barcodes. After a booking the fields are refreshed, the slip and the summary
 * are made from them, and only then is the desk reset.
 */
#include "ReturnUt.h"

#include "bookings/ReturnBooking.h"
#include "core/DueDates.h"
#include "core/MemberCard.h"
#include "core/Receipt.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/DatabaseError.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"
#include "rental/DeskList.h"
#include "rental/ReturnHyWeiHuanUt.h"
#include "rental/ReturnZuJinXiuGaiUt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 SecondsPerDay = 24 * 60 * 60;
// The record's database id travels unseen on the barcode cell, so the commit names the exact
// rental record instead of searching by barcode again.
constexpr int RecordIdRole = Qt::UserRole;

// Adds up the amounts shown in one column. An addition that yields no value leaves the total as it
// stood before that row; an empty list gives the default Money.
Money columnSum(const QTreeWidget *list, int column)
{
    Money total;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        total = total.plus(DeskList::amountOf(list->topLevelItem(i)->text(column))).value_or(total);
    return total;
}

} // namespace

TReturnFm::TReturnFm(QWidget *parent)
    : QDialog(parent)
{
    // The condition is a callback, so it follows the state of the attempt at the time of asking,
    // not the one at construction.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    // Closing destroys the dialog, so it has to be created with new and its pointer must not be
    // used afterwards. The receipts are static and outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"归还"_s);
    // A missing or non-numeric setting counts as 0, which turns the summary off. It is read once
    // here, so a change shows when the desk is next opened.
    m_summaryPrompt =
        Session::settings().value(u"part2"_s, u"HyGuiHuanShiTiShi"_s, u"0"_s).trimmed().toInt() != 0;
    // The widgets must exist before IniData, which writes to them.
    buildUi();
    IniData();
}

qint64 TReturnFm::daysCharged(const QDateTime &rentedAt, const QDateTime &returnedAt)
{
    // 36 hours are 1 day and a rest of exactly half a day; 1 is odd, so 2 days are charged. 60
    // hours are 2 days and a half; 2 is even, so it stays 2. 37 hours have more than half a day
    // left over and give 2.
    const qint64 elapsed = Clock::secondsOnTheFace(rentedAt, returnedAt);
    if (elapsed <= 0)
        return 1;
    // The rest is doubled rather than the day halved, so the comparison stays in whole seconds.
    qint64 days = elapsed / SecondsPerDay;
    const qint64 rest = elapsed % SecondsPerDay;
    if (2 * rest > SecondsPerDay || (2 * rest == SecondsPerDay && days % 2 == 1))
        ++days;
    // Up to 12 hours round down to 0 days and are raised to 1 here.
    return std::max<qint64>(days, 1);
}

void TReturnFm::buildUi()
{
    // Made top to bottom, so that Tab goes the same way, but from the card straight on to the barcode.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildBanner());
    layout->addWidget(buildCustomer());
    layout->addWidget(buildBarcode());
    layout->addWidget(buildList(), 1);
    layout->addWidget(buildBottom());
    // Both boxes must already exist, so this follows the builders.
    setTabOrder(m_barcode, m_unreturned);
    resize(960, 580);
    // Enter reads the card or the barcode; on the list and on 未还数量 it does what a double click does.
    WindowKeys::apply(this, {.actions = {{m_card, [this] { readCard(); }},
                                         {m_barcode, [this] { findBarcode(); }},
                                         {m_list, [this] { changeRent(); }},
                                         {m_unreturned, [this] { showUnreturned(); }}},
                             .focusKeys = {{QKeySequence(Qt::Key_F2), m_card}, {QKeySequence(Qt::Key_F3), m_barcode}}});
}

QWidget *TReturnFm::buildList()
{
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The labels stand in the order of ListColumn; a new column needs its label and its sample
    // text at the same position.
    m_list->setHeaderLabels({u"条形码"_s, u"商品名称"_s, u"每日租金"_s, u"会员卡号"_s, u"会员姓名"_s,
                             u"押金"_s, u"出租日期"_s, u"天数"_s, u"租金"_s, u"逾期天数"_s});
    DeskList::fitColumns(m_list,
                         {u"B00000000-00"_s, {}, u"999.99"_s, u"M00000000"_s, u"欧阳某某"_s, u"9999.99"_s,
                          u"2000-12-31 23:59:59"_s, u"999"_s, u"9999.99"_s, u"9999"_s},
                         ColName);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TReturnFm::changeRent);
    return m_list;
}

QWidget *TReturnFm::buildBanner()
{
    auto *banner = new QWidget(this);
    QPalette colours = banner->palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0x90, 0xee, 0x90));
    banner->setPalette(colours);
    // A plain child widget does not paint its palette's background by itself; without this the
    // black would not show.
    banner->setAutoFillBackground(true);
    QFont large = banner->font();
    large.setPointSize(20);
    banner->setFont(large);
    m_rentTotal = new QLabel(banner);
    m_rentTotal->setObjectName(u"租金"_s);
    m_depositBack = new QLabel(banner);
    m_depositBack->setObjectName(u"退还押金"_s);
    auto *row = new QHBoxLayout(banner);
    row->addWidget(new QLabel(u"租金:"_s, banner));
    row->addWidget(m_rentTotal, 1);
    row->addWidget(new QLabel(u"退还押金:"_s, banner));
    row->addWidget(m_depositBack, 1);
    return banner;
}

QWidget *TReturnFm::buildCustomer()
{
    auto *group = new QGroupBox(this);
    m_card = new QLineEdit(group);
    m_card->setObjectName(u"会员卡号"_s);
    m_cardNumber = DeskList::readOnlyBox(this, u"卡号"_s);
    // Never shown, but it holds the number that the searches use. The visible card box is only
    // input and may contain text that was not looked up yet.
    m_cardNumber->hide();
    m_name = DeskList::readOnlyBox(this, u"姓名"_s);
    m_type = DeskList::readOnlyBox(this, u"类型"_s);
    m_balance = DeskList::readOnlyBox(this, u"卡内金额"_s);
    m_unreturned = DeskList::readOnlyBox(this, u"未还数量"_s);
    DeskList::onDoubleClick(m_unreturned, [this] { showUnreturned(); });
    DeskList::letTabReach(m_unreturned);

    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(u"会员卡号: [F2]"_s, group), 0, 0);
    grid->addWidget(m_card, 0, 1);
    grid->addWidget(new QLabel(u"[回车]"_s, group), 0, 2);
    // Two label and box pairs per grid row, below the card row: index 3 lands in row 2 with its
    // label in column 2 and its box in column 3. The object name doubles as the caption, so
    // renaming a box changes the screen.
    const QList<QLineEdit *> boxes = {m_name, m_type, m_balance, m_unreturned};
    for (int i = 0; i < boxes.size(); ++i) {
        grid->addWidget(new QLabel(boxes[i]->objectName(), group), 1 + i / 2, (i % 2) * 2);
        grid->addWidget(boxes[i], 1 + i / 2, (i % 2) * 2 + 1);
    }
    return group;
}

QWidget *TReturnFm::buildBarcode()
{
    auto *group = new QGroupBox(this);
    m_barcode = new QLineEdit(group);
    m_barcode->setObjectName(u"条形码"_s);
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(u"条形码   :[F3]"_s, group));
    row->addWidget(m_barcode, 1);
    row->addWidget(new QLabel(u"[回车]"_s, group));
    return group;
}

QWidget *TReturnFm::buildBottom()
{
    auto *group = new QGroupBox(this);
    m_payment = new QComboBox(group);
    m_payment->setObjectName(u"支付方式"_s);
    // The same constants are selected by readCard and go into the booking as text, so the entries
    // must stay identical to them.
    m_payment->addItems({ReturnBooking::CashPayment, ReturnBooking::CardPayment});
    m_note = new QLineEdit(u"正常"_s, group);
    m_note->setObjectName(u"归还说明"_s);
    auto *giveBack = new QPushButton(u"归还 "_s, group);
    auto *remove = new QPushButton(u"取消"_s, group);
    auto *reprint = new QPushButton(u"重印"_s, group);
    auto *close = new QPushButton(u"关闭"_s, group);
    connect(giveBack, &QPushButton::clicked, this, [this] { commit(); });
    // The printer name is asked for at each click, not when the desk is built.
    connect(reprint, &QPushButton::clicked, this,
            [this] { s_receipts.reprint(this, Receipt::current().printerName); });
    connect(remove, &QPushButton::clicked, this, &TReturnFm::removeRow);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(u"说明:会员归还时需要先确定会员信息,散客则可直接输入条形码(回车)来确定出租信息."_s,
                               group), 0, 0, 1, 6);
    grid->addWidget(new QLabel(u"支付方式:"_s, group), 1, 0);
    grid->addWidget(m_payment, 1, 1);
    grid->addWidget(new QLabel(u"归还说明:"_s, group), 1, 2);
    grid->addWidget(m_note, 1, 3);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {giveBack, remove, reprint, close})
        buttons->addWidget(button);
    grid->addLayout(buttons, 1, 4, 1, 2);
    return group;
}

void TReturnFm::IniData()
{
    m_rentTotal->setText(u"0"_s);
    m_depositBack->setText(u"0"_s);
    m_balance->setText(u"0"_s);
    m_unreturned->setText(u"0"_s);
    m_card->clear();
    m_barcode->clear();
    // With the walk-in entry as the card number, a barcode scanned without reading a card searches
    // the walk-in rentals. The name is also what commit compares to leave out the summary.
    m_cardNumber->setText(DeskList::WalkIn);
    m_name->setText(DeskList::WalkIn);
    m_type->setText(DeskList::WalkIn);
    m_list->clear();
    m_card->setFocus();
}

// Must run after each change to the rows, since the slip takes its totals from these labels.
// Deposits of 100 and rents of 30 show 70 to hand back.
void TReturnFm::CountPrice()
{
    const Money rent = columnSum(m_list, ColRent);
    const Money deposits = columnSum(m_list, ColDeposit);
    m_rentTotal->setText(rent.toString());
    m_depositBack->setText(deposits.minus(rent).value_or(Money()).toString());
}

void TReturnFm::readCard()
{
    QString error;
    // A missing card and a failed query both come back empty; only the error text tells them
    // apart. Either way the customer on the desk stays as before.
    const std::optional<MemberCard> card = MemberCard::find(Session::db(), m_card->text(), &error);
    if (!card) {
        if (error.isEmpty())
            Messages::inform(this, MemberCard::NotFoundText);
        else
            Messages::error(this, error);
        WindowKeys::focusSelected(m_card);
        return;
    }
    // Taken from the record found, not from the typed text, because the later queries match on
    // this number.
    m_cardNumber->setText(card->cardNumber);
    m_name->setText(card->name);
    m_type->setText(card->typeName);
    m_balance->setText(card->balance.toString());
    m_unreturned->setText(QString::number(card->unreturned));
    // Switches to card payment only when the card has a type and that type takes rent from the
    // card; otherwise the current choice is left alone.
    if (card->type && card->type->rentFromCard)
        m_payment->setCurrentText(ReturnBooking::CardPayment);
    WindowKeys::focusSelected(m_barcode);
}

void TReturnFm::findBarcode()
{
    addScanned();
    // After a record or a refusal alike, so that the next scan replaces the text.
    WindowKeys::focusSelected(m_barcode);
}

void TReturnFm::addScanned()
{
    const QString barcode = m_barcode->text().trimmed();
    // A scan finds the records letter case aside: those of this barcode are listed already.
    if (DeskList::containsFolded(m_list, ColBarcode, barcode)) {
        Messages::inform(this, u"已经重复添加过了."_s);
        return;
    }
    // A result of -1 needs no message here, since RentRecordFind has already shown the database
    // error; 0 means that no open record matched.
    const int found = RentRecordFind(barcode);
    if (found == 0)
        Messages::inform(this, u"没有找到,请检查输入的信息是否正确!"_s);
    if (found > 0)
        CountPrice();
}

int TReturnFm::RentRecordFind(const QString &barcode)
{
    QSqlQuery q(Session::db());
    // addRecord reads these columns by position, so their order must change in both places
    // together. Every open record that matches is listed, lowest id first.
    q.prepare(u"select id, 条形码, 商品名称, 每日租金, 会员卡号, 会员姓名, 押金, 出租日期, 应还日期 from 出租记录 where "_s
              + SqlLike::equals(u"条形码"_s, Session::db()) + u" and 会员卡号 = ? and 已还 = '否' order by id"_s);
    // Folded to suit the comparison built by SqlLike::equals. The values are bound in the order of
    // the conditions: barcode, then card number.
    q.addBindValue(SqlLike::foldCase(barcode));
    q.addBindValue(m_cardNumber->text());
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return -1;
    }
    // One moment for the whole scan, so all its rows are charged up to the same time.
    const QDateTime now = Clock::now();
    int found = 0;
    for (; q.next(); ++found)
        addRecord(q, now);
    return found;
}

void TReturnFm::addRecord(const QSqlQuery &record, const QDateTime &now)
{
    const QDateTime rentedAt = record.value(7).toDateTime();
    const qint64 days = daysCharged(rentedAt, now);
    const Money dailyRent = Money::fromStored(record.value(3));
    auto *row = new QTreeWidgetItem(m_list);
    row->setData(ColBarcode, RecordIdRole, record.value(0));
    row->setText(ColBarcode, record.value(1).toString());
    row->setText(ColName, record.value(2).toString());
    row->setText(ColDailyRent, dailyRent.toString());
    row->setText(ColCardNumber, record.value(4).toString());
    row->setText(ColMemberName, record.value(5).toString());
    row->setText(ColDeposit, Money::fromStored(record.value(6)).toString());
    row->setText(ColRentedAt, rentedAt.toString(u"yyyy-MM-dd hh:mm:ss"_s));
    row->setText(ColDays, QString::number(days));
    // A daily rent of 3 for 2 days gives 6. This is only the proposed amount; changeRent may
    // replace it, and the days stay as they are.
    row->setText(ColRent, dailyRent.times(std::int64_t(days)).value_or(Money()).toString());
    // The cell stays empty unless the item is overdue.
    if (const qint64 overdue = DueDates::daysOverdue(record.value(8).toDateTime(), now); overdue > 0)
        row->setText(ColOverdue, QString::number(overdue));
}

void TReturnFm::changeRent()
{
    // The totals are added up again whatever the outcome; with an unchanged row they come out the
    // same.
    DeskList::changeSelectedAmount(this, m_list, ColRent, u"归还时修改租金"_s, &TReturnZuJinXiuGaiFm::ask);
    CountPrice();
}

void TReturnFm::removeRow()
{
    if (DeskList::removeSelected(this, m_list, ColBarcode, ColName))
        CountPrice();
}

void TReturnFm::showUnreturned()
{
    // Lists the customer whose card was read, or the walk-in customer, not whatever is being typed
    // in the card box.
    Modal::showModal(new TReturnHyWeiHuanFm(m_cardNumber->text(), this));
}

bool TReturnFm::commit()
{
    // The steps after the booking take the last row and the last line without checking, so an
    // empty list must stop here.
    if (m_list->topLevelItemCount() == 0)
        return false;
    ReturnBooking::Return giveBack = returnOnTheDesk();
    // The attempt belongs to the dialog, not to this call, so pressing the button again while the
    // outcome is unsettled meets the same attempt. The key is known only inside the callback and
    // is put into the booking there.
    const Booking::Result<Booking::Done> done =
        Booking::once<Booking::Done>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            giveBack.attemptKey = key;
            return ReturnBooking::book(db, giveBack);
        });
    // The rows stay in the list after a failure, so the return can be committed again without
    // scanning.
    if (!done.ok()) {
        Messages::tellWhyNot(this, Booking::isNotice(done.failure()), done.failure().text);
        WindowKeys::focusSelected(m_barcode);
        return false;
    }
    Messages::inform(this, Booking::doneText(done.note()));
    // From here to IniData the order matters: the refresh and the slip still need the rows, the
    // summary needs the refreshed boxes, and IniData clears them all.
    refreshCustomer();
    printReceipt(giveBack);
    if (m_summaryPrompt && m_name->text() != DeskList::WalkIn)
        showSummary();
    IniData();
    return true;
}

ReturnBooking::Return TReturnFm::returnOnTheDesk() const
{
    // The moment is that of the commit, while days and rent are the figures in the list, worked
    // out at the scan or changed by hand; they are not calculated again.
    ReturnBooking::Return giveBack{.payment = m_payment->currentText(),
                                   .note = m_note->text(),
                                   .operatorName = Session::operatorName(),
                                   .moment = Clock::now()};
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_list->topLevelItem(i);
        giveBack.lines.append({.recordId = row->data(ColBarcode, RecordIdRole).toLongLong(),
                               .barcode = row->text(ColBarcode),
                               .cardNumber = row->text(ColCardNumber),
                               .memberName = row->text(ColMemberName),
                               .days = row->text(ColDays).toLongLong(),
                               .rent = DeskList::amountOf(row->text(ColRent))});
    }
    return giveBack;
}

void TReturnFm::printReceipt(const ReturnBooking::Return &giveBack)
{
    // One slip carries one customer, taken from the last line; the lines must not be empty.
    const QString card = giveBack.lines.last().cardNumber;
    Receipt::Content content{.title = u"归还单"_s,
                             .moment = giveBack.moment,
                             .operatorName = giveBack.operatorName,
                             .cardNumber = card,
                             .memberName = giveBack.lines.last().memberName,
                             .totals = {{u"租金合计"_s, DeskList::amountOf(m_rentTotal->text())},
                                        {u"退还押金"_s, DeskList::amountOf(m_depositBack->text())}},
                             .payment = giveBack.payment,
                             .balanceAfter = Receipt::cardBalance(Session::db(), card)};
    // The items come from the list because the booking's lines hold no product name. The texts are
    // filled in by a single arg call, so a percent sign in a name is not taken for a placeholder.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_list->topLevelItem(i);
        content.items.append({u"%1 %2 %3天"_s.arg(row->text(ColBarcode), row->text(ColName), row->text(ColDays)),
                              DeskList::amountOf(row->text(ColRent))});
    }
    // Fetched once, so the slip's layout, the time of printing and the printer all come from the
    // same settings.
    const Receipt::Settings settings = Receipt::current();
    s_receipts.booked(this, Receipt::slip(content, Session::shop(), settings), settings.when, settings.printerName);
}

// Reads balance and open count again after the booking. A failed query or a missing row leaves the
// old text standing without a message, as the return itself is already booked.
void TReturnFm::refreshCustomer()
{
    QSqlQuery q(Session::db());
    q.prepare(u"select 卡内金额 from 会员库 where 会员卡号 = ?"_s);
    q.addBindValue(m_list->topLevelItem(m_list->topLevelItemCount() - 1)->text(ColCardNumber));
    if (q.exec() && q.next())
        m_balance->setText(Money::fromStored(q.value(0)).toString());
    q.prepare(u"select count(*) from 出租记录 where 会员卡号 = ? and 已还 = '否'"_s);
    q.addBindValue(m_cardNumber->text());
    if (q.exec() && q.next())
        m_unreturned->setText(q.value(0).toString());
}

// Shows the texts of the two boxes as they stand, so refreshCustomer has to run first.
void TReturnFm::showSummary()
{
    Messages::inform(this, u"未还数量是: "_s + m_unreturned->text() + u" ,卡内金额: "_s + m_balance->text()
                               + u" 元 !"_s);
}
