/*
 * Runs the rental desk: a card is read, items are scanned into a list, and the list is booked as
 * one order with a receipt. The labels, read-only boxes and list rows are themselves the working
 * state: the allowance, the card number and the deposits are read back from their text. The card
 * comes first, since reading one with a type empties the list and sets the deposit rule and the
 * allowance. Each scan goes from SpFind through addScanned and findBarcode to addItem, and
 * whatever changes the lines is followed by CountPrice. commit() takes a snapshot of the desk,
 * books it, prints from it and clears the window for the next customer.
 */
#include "RentUt.h"

#include "bookings/RentalBooking.h"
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
#include "rental/RentGoodsChoiceUt.h"
#include "rental/RentHyWeiHuanUt.h"
#include "rental/RentYaJinXiuGaiUt.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The allowance shown where no limit applies. addScanned reads it back as a number, so it must
// stay numeric and larger than any list made at the desk.
const QString NoLimit = u"9999"_s;
// Keeps the rental period in days on the due-date cell, behind the text the operator sees.
constexpr int PeriodRole = Qt::UserRole;

// The deposit choice on the black banner, plain at a glance: the chosen rule a filled bright disc and
// bright bold text, the other a hollow grey ring and grey text.
const QString DepositChoiceStyle = uR"(
    QRadioButton { color: #8c8c8c; }
    QRadioButton:checked { color: #ffff66; font-weight: bold; }
    QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px; border: 2px solid #8c8c8c;
                              background: transparent; }
    QRadioButton::indicator:checked { border-color: #ffff66; background: #ffff66; }
)"_s;

QString moneyText(const QVariant &stored) { return Money::fromStored(stored).toString(); }

} // namespace

TRentFm::TRentFm(QWidget *parent)
    : QDialog(parent)
{
    // Asks before closing while a booking attempt is unsettled, that is, while it is not known
    // whether the order was stored.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    // The window deletes itself on closing, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"出租"_s);
    buildUi();
    // Fills the boxes that buildUi has made, so it cannot run earlier. The order number follows
    // last, as IniData does not set it.
    IniData();
    ChuZuDanHao();
}

void TRentFm::buildUi()
{
    // Made top to bottom, so that Tab goes the same way: card, barcode, 未还数量, list, buttons.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildBanner());
    layout->addWidget(buildEntry());
    layout->addWidget(buildMember());
    layout->addWidget(buildList(), 1);
    layout->addWidget(buildButtons());
    resize(960, 560);   // as wide as the return desk: the lines show their due date and an earlier rental too
    // Enter reads the card or the barcode; on the list and on 未还数量 it does what a double click does.
    WindowKeys::apply(this, {.actions = {{m_card, [this] { readCard(); }},
                                         {m_barcode, [this] { SpFind(); }},
                                         {m_list, [this] { changeDeposit(); }},
                                         {m_unreturned, [this] { showUnreturned(); }}},
                             .focusKeys = {{QKeySequence(Qt::Key_F2), m_card}, {QKeySequence(Qt::Key_F3), m_barcode}}});
}

QWidget *TRentFm::buildList()
{
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order here is the order of the texts in addItem and of the Col constants that the other
    // methods use; a new column has to be added in each of these places.
    m_list->setHeaderLabels({u"条形码"_s, u"商品名称"_s, u"拼音"_s, u"商品类型"_s, u"押金"_s, u"每日租金"_s,
                             u"应还日期"_s, u"提示"_s});
    // One sample text for each of the eight columns, in header order.
    DeskList::fitColumns(m_list,
                         {u"B00000000-00"_s, {}, u"ABCDEF"_s, u"普通类型"_s, u"9999.99"_s, u"999.99"_s,
                          u"2000-12-31 23:59"_s, u"曾于 2000-12-31 租过"_s},
                         1);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TRentFm::changeDeposit);
    return m_list;
}

QWidget *TRentFm::buildBanner()
{
    auto *banner = new QWidget(this);
    QPalette colours = banner->palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0x90, 0xee, 0x90));
    banner->setPalette(colours);
    // A plain child widget does not paint its own background, so without this the black would not
    // show.
    banner->setAutoFillBackground(true);
    QFont large = banner->font();
    large.setPointSize(20);
    banner->setFont(large);
    m_depositTotal = new QLabel(banner);
    m_depositTotal->setObjectName(u"押金"_s);
    m_collect = new QRadioButton(u"收押金"_s, banner);
    m_waive = new QRadioButton(u"免押金"_s, banner);
    // The two buttons share a parent, so Qt keeps them exclusive: checking one clears the other.
    m_collect->setChecked(true);
    for (QRadioButton *choice : {m_collect, m_waive})
        choice->setStyleSheet(DepositChoiceStyle);
    // clicked comes from the operator alone; setChecked() in readCard does not send it, so that
    // method calls CountPrice itself.
    connect(m_collect, &QRadioButton::clicked, this, &TRentFm::CountPrice);
    connect(m_waive, &QRadioButton::clicked, this, &TRentFm::CountPrice);
    m_count = new QLabel(banner);
    m_count->setObjectName(u"数量"_s);
    m_orderNumber = new QLabel(banner);
    m_orderNumber->setObjectName(u"单据号"_s);

    auto *row = new QHBoxLayout(banner);
    row->addWidget(new QLabel(u"押金:"_s, banner));
    row->addWidget(m_depositTotal, 1);
    row->addWidget(m_collect);
    row->addWidget(m_waive);
    row->addWidget(new QLabel(u"数量:"_s, banner));
    row->addWidget(m_count, 1);
    row->addWidget(new QLabel(u"单据号:"_s, banner));
    row->addWidget(m_orderNumber, 1);
    return banner;
}

QWidget *TRentFm::buildEntry()
{
    auto *group = new QGroupBox(this);
    m_card = new QLineEdit(group);
    m_card->setObjectName(u"会员卡号"_s);
    m_barcode = new QLineEdit(group);
    m_barcode->setObjectName(u"条形码"_s);
    for (QLineEdit *box : {m_card, m_barcode})
        box->setStyleSheet(u"background: #ffffe0;"_s);
    auto *form = new QFormLayout(group);
    form->addRow(u"会员卡号:  [F2]"_s, m_card);
    form->addRow(u"条形码   : [F3]"_s, m_barcode);
    return group;
}

QWidget *TRentFm::buildMember()
{
    auto *group = new QGroupBox(this);
    // The name given here is also the caption: the loop below makes each label from its box's
    // object name.
    m_cardNumber = DeskList::readOnlyBox(this, u"卡号"_s);
    m_name = DeskList::readOnlyBox(this, u"姓名"_s);
    m_type = DeskList::readOnlyBox(this, u"类型"_s);
    m_balance = DeskList::readOnlyBox(this, u"卡内金额"_s);
    m_allowance = DeskList::readOnlyBox(this, u"可借数量"_s);
    m_unreturned = DeskList::readOnlyBox(this, u"未还数量"_s);
    DeskList::onDoubleClick(m_unreturned, [this] { showUnreturned(); });
    DeskList::letTabReach(m_unreturned);
    auto *grid = new QGridLayout(group);
    const QList<QLineEdit *> boxes = {m_cardNumber, m_name, m_type, m_balance, m_allowance, m_unreturned};
    for (int i = 0; i < boxes.size(); ++i) {
        // Three pairs of label and box to a row: box 4, 可借数量, goes to row 1 with its label in
        // column 2 and the box in column 3.
        grid->addWidget(new QLabel(boxes[i]->objectName(), group), i / 3, (i % 3) * 2);
        grid->addWidget(boxes[i], i / 3, (i % 3) * 2 + 1);
    }
    // A line rather than a box, so that the next scan goes on at once.
    m_overdue = new QLabel(group);
    m_overdue->setObjectName(u"逾期"_s);
    m_overdue->setStyleSheet(u"color: red; font-weight: bold;"_s);
    m_overdue->hide();
    // Takes the row below the two rows of boxes, across their six columns.
    grid->addWidget(m_overdue, 2, 0, 1, 6);
    return group;
}

QWidget *TRentFm::buildButtons()
{
    auto *panel = new QWidget(this);
    auto *rent = new QPushButton(u"出租 "_s, panel);
    // 取消 removes the selected line from the list; it does not close the window or undo a booking.
    auto *remove = new QPushButton(u"取消"_s, panel);
    auto *reprint = new QPushButton(u"重印"_s, panel);
    auto *close = new QPushButton(u"关闭"_s, panel);
    connect(rent, &QPushButton::clicked, this, [this] { commit(); });
    connect(reprint, &QPushButton::clicked, this,
            [this] { s_receipts.reprint(this, Receipt::current().printerName); });
    connect(remove, &QPushButton::clicked, this, &TRentFm::removeRow);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *row = new QHBoxLayout(panel);
    row->addStretch();
    for (QPushButton *button : {rent, remove, reprint, close})
        row->addWidget(button);
    return panel;
}

// Puts the desk back to a walk-in customer without a limit and moves the focus to the card box.
// The list, the deposit choice and the order number are left alone, so commit() clears the list
// and asks for a new number itself.
void TRentFm::IniData()
{
    m_depositTotal->setText(u"0"_s);
    m_count->setText(u"0"_s);
    m_unreturned->setText(u"0"_s);
    m_card->clear();
    // isWalkIn() compares this text, so the card number must hold exactly this value when no card
    // has been read.
    m_cardNumber->setText(DeskList::WalkIn);
    m_name->setText(DeskList::WalkIn);
    m_type->setText(DeskList::WalkIn);
    m_balance->setText(u"0"_s);
    m_allowance->setText(NoLimit);
    m_overdue->hide();
    m_barcode->clear();
    m_card->setFocus();
}

// Shows the number the next order would get: after 41 it shows 42. It is only a forecast, because
// another counter may book first; the number that counts is the one the booking returns. On
// failure the label is emptied and the operator is told.
bool TRentFm::ChuZuDanHao()
{
    const Booking::Result<qint64> last = RentalBooking::lastOrderNumber(Session::db());
    if (!last.ok()) {
        m_orderNumber->clear();
        Messages::error(this, last.failure().text);
        return false;
    }
    m_previewNumber = last.value() + 1;
    m_orderNumber->setText(QString::number(m_previewNumber));
    return true;
}

bool TRentFm::collectsDeposit() const
{
    return m_collect->isChecked();
}

// Works out the banner from the list, so it has to run after each change of the lines, of a
// deposit or of the deposit choice. Deposits of 50 and 100 give 150 under 收押金 and zero under 免押金,
// while the amounts on the lines stay as they are.
void TRentFm::CountPrice()
{
    m_count->setText(QString::number(m_list->topLevelItemCount()));
    Money total;
    if (collectsDeposit()) {
        // plus() may give no result; the total reached so far is then kept.
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            total = total.plus(DeskList::amountOf(m_list->topLevelItem(i)->text(ColDeposit))).value_or(total);
    }
    m_depositTotal->setText(total.toString());
}

void TRentFm::readCard()
{
    QString error;
    const std::optional<MemberCard> card = MemberCard::find(Session::db(), m_card->text(), &error);
    if (!card) {
        // Two outcomes share the missing card: an empty error means that no card matches, a text
        // means that the look-up failed.
        if (error.isEmpty())
            Messages::inform(this, MemberCard::NotFoundText);
        else
            Messages::error(this, error);
        WindowKeys::focusSelected(m_card);
        return;
    }
    m_cardNumber->setText(card->cardNumber);
    m_name->setText(card->name);
    m_type->setText(card->typeName);
    m_balance->setText(card->balance.toString());
    m_overdue->setText(DueDates::overdueText(card->overdue, card->earliestDue));
    m_overdue->setVisible(card->overdue > 0);
    // Without a type there is neither a deposit rule nor an allowance to apply, so the card is
    // taken with no limit and the operator is told.
    if (!card->type) {
        m_allowance->setText(NoLimit);
        Messages::inform(this, MemberCard::NoTypeText);
        WindowKeys::focusSelected(m_barcode);
        return;
    }
    (card->type->noDeposit ? m_waive : m_collect)->setChecked(true);
    // Needed because the choice above was set by code and sends no clicked signal.
    CountPrice();
    m_unreturned->setText(QString::number(card->unreturned));
    // What may still be taken: an allowance of 5 with 2 items unreturned leaves 3. A result of
    // zero or less makes addScanned refuse the first item already.
    m_allowance->setText(QString::number(card->type->allowance - card->unreturned));
    // An expired card is reported, but the rental can go on.
    if (card->expiredAt(Clock::now()))
        Messages::inform(this, MemberCard::ExpiredText);
    // Lines scanned earlier carry the deposit and the note of the customer shown before, so they
    // are scanned again for this card.
    m_list->clear();
    CountPrice();
    WindowKeys::focusSelected(m_barcode);
}

// The barcode of the one available item the scanned text finds, or of the item chosen among several.
// Nothing (after telling the operator, where there is something to tell) otherwise.
std::optional<QString> TRentFm::findBarcode(const QString &scanned)
{
    // The text is sought, letter case aside, in the barcodes alone, which the key's index holds, and
    // the state is read by key for the few that match: a scan over the whole rows re-read the table
    // from the file each time another counter had written. A whole barcode is sought the same way, as
    // it may also stand inside other available barcodes, and then the operator chooses among them.
    QSqlQuery q(Session::db());
    // Two rows are enough to tell a single match from several, so the query stops there; the
    // choice window runs its own query for the full set.
    q.prepare(u"select k.条形码 from 出租库 k where "_s + SqlLike::condition(u"k.条形码"_s, Session::db())
              + u" and exists (select 1 from 出租库 s where s.条形码 = k.条形码 and s.状态 = '待租') limit 2"_s);
    q.addBindValue(SqlLike::contains(scanned));
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return std::nullopt;
    }
    QStringList found;
    while (q.next())
        found.append(q.value(0).toString());
    if (found.isEmpty()) {
        Messages::inform(this, u"没有找到该商品信息,请检查输入的信息是否正确!"_s);
        return std::nullopt;
    }
    // A single match is taken without asking, even when the scanned text is just a part of its
    // barcode.
    if (found.size() == 1)
        return found.first();
    return TRentGoodsChoiceFm::choose(this, scanned);
}

void TRentFm::SpFind()
{
    addScanned();
    // After an item or a refusal alike, so that the next scan replaces the text.
    WindowKeys::focusSelected(m_barcode);
}

// The checks run from the cheapest up: the limit needs no query, and the duplicate check needs the
// full barcode that findBarcode returns, as the scanned text may be a part of it.
void TRentFm::addScanned()
{
    // The lines already listed count against the allowance: with 3 allowed, the third item is
    // taken and the fourth refused.
    if (m_list->topLevelItemCount() >= m_allowance->text().toInt()) {
        Messages::inform(this, u"已经超过了可借数量限制,不能再借阅了!"_s);
        return;
    }
    const std::optional<QString> barcode = findBarcode(m_barcode->text().trimmed());
    if (!barcode)
        return;
    if (DeskList::contains(m_list, ColBarcode, *barcode)) {
        Messages::inform(this, u"提示: 已经添加过了."_s);
        return;
    }
    addItem(*barcode);
}

void TRentFm::addItem(const QString &barcode)
{
    QSqlQuery q(Session::db());
    // The left join keeps an item whose type is not in 商品类型, with nulls for the type's columns.
    // That tells an item without a valid type from an item that is gone.
    q.prepare(u"select k.条形码, k.商品名称, k.py, k.商品类型, t.名称, t.押金, t.每日租金, t.租期 from 出租库 k "
              "left join 商品类型 t on t.名称 = k.商品类型 where k.条形码 = ?"_s);
    q.addBindValue(barcode);
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    if (!q.next())
        return;   // withdrawn from the stock list since it was found
    // Column 4 is the name from the type table. Without the type there is no deposit, rent or
    // period to put on the line, so the item is not added.
    if (q.isNull(4)) {
        Messages::inform(this, u"商品类型中没有: "_s + q.value(3).toString() + u" ,请先设置去设置(商品类型)!"_s);
        return;
    }
    // The line takes the deposit rule in force at the scan. CountPrice and printReceipt look at
    // the choice again when they run.
    const QString deposit = collectsDeposit() ? moneyText(q.value(5)) : u"0"_s;
    const int periodDays = q.value(7).toInt();
    const QString title = q.value(1).toString();
    // Giving the list as parent appends the line and hands it over to the list. The texts follow
    // the header order.
    auto *row = new QTreeWidgetItem(m_list, {q.value(0).toString(), title, q.value(2).toString(), q.value(3).toString(),
                                             deposit, moneyText(q.value(6)),
                                             DueDates::dueText(DueDates::dueAt(Clock::now(), periodDays)),
                                             rentedBeforeNote(title)});
    // Booking needs the number of days, which the due date's text does not give, so
    // rentalOnTheDesk reads it from here.
    row->setData(ColDue, PeriodRole, periodDays);
    CountPrice();
}

bool TRentFm::isWalkIn() const
{
    return m_cardNumber->text() == DeskList::WalkIn;
}

QString TRentFm::rentedBeforeNote(const QString &title)
{
    // A walk-in has no card under which earlier rentals could be looked up.
    if (isWalkIn())
        return {};
    QString error;
    // Looked up by title and not by barcode, so renting another copy of the same title counts too.
    const std::optional<QDateTime> last = DueDates::lastRented(Session::db(), m_cardNumber->text(), title, &error);
    // Only a hint: a failed look-up leaves the line without it rather than stopping the scan.
    return last && last->isValid() ? DueDates::rentedBeforeText(*last) : QString();
}

void TRentFm::changeDeposit()
{
    // Offers the selected line's deposit for change. The new amount lives in the cell's text
    // alone, from which both the total and the booking read it.
    DeskList::changeSelectedAmount(this, m_list, ColDeposit, u"出租时修改押金"_s, &TRentYaJinXiuGaiFm::ask);
    CountPrice();
}

void TRentFm::removeRow()
{
    if (DeskList::removeSelected(this, m_list, ColBarcode, ColName))
        CountPrice();
}

void TRentFm::showUnreturned()
{
    // Uses the card number on display, not the text in the entry box, which may have been typed
    // over since the card was read.
    Modal::showModal(new TRentHyWeiHuanFm(m_cardNumber->text(), this));
}

bool TRentFm::commit()
{
    // An empty list ends here without a question.
    if (m_list->topLevelItemCount() == 0 || !Messages::ask(this, u"您确定要出租这些商品? "_s))
        return false;
    // Taken once before booking, so that the receipt below shows the same lines, amounts and time
    // that were booked, whatever the widgets hold by then.
    RentalBooking::Rental rental = rentalOnTheDesk();
    // m_attempt lives in the window and so outlasts this call; the close question in the
    // constructor reads its state. The key is supplied to the callback, which is why it is put on
    // the rental there and not in rentalOnTheDesk.
    const Booking::Result<qint64> number =
        Booking::once<qint64>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            rental.attemptKey = key;
            return RentalBooking::book(db, rental);
        });
    if (!number.ok()) {
        // A refusal that the operator should know about is shown differently from an error. The
        // list and the customer stay in both cases, so the order can be corrected or tried again
        // without scanning anew.
        Messages::tellWhyNot(this, Booking::isNotice(number.failure()), number.failure().text);
        WindowKeys::focusSelected(m_barcode);
        return false;
    }
    // Given both the number shown beforehand and the number booked, as the two differ when another
    // counter has booked in between.
    Messages::inform(this, Booking::doneText(number.note(), m_previewNumber, number.value()));
    printReceipt(rental, number.value());
    // Emptied before IniData, which does not touch the list and would otherwise leave this
    // customer's lines to the next.
    m_list->clear();
    IniData();
    // Reads the last number again, so the preview moves past the order just stored.
    ChuZuDanHao();
    return true;
}

// Builds the slip from the booked rental rather than from the window. The card balance is not part
// of the rental and is read from the database here, after the booking.
void TRentFm::printReceipt(const RentalBooking::Rental &rental, qint64 orderNumber)
{
    Receipt::Content content{.title = u"出租单"_s,
                             .orderNumber = QString::number(orderNumber),
                             .moment = rental.moment,
                             .operatorName = rental.operatorName,
                             .cardNumber = rental.cardNumber,
                             .memberName = rental.memberName,
                             .balanceAfter = Receipt::cardBalance(Session::db(), rental.cardNumber)};
    Money deposits;
    for (const RentalBooking::Line &line : rental.lines) {
        // With deposits waived each line prints zero, whatever amount it carries, so the lines
        // agree with the total: 50 and 100 print as two zeros and a total of zero.
        const Money deposit = rental.collectsDeposit ? line.deposit : Money();
        content.items.append({line.barcode + u' ' + line.name, deposit});
        deposits = deposits.plus(deposit).value_or(deposits);
    }
    content.totals = {{u"押金合计"_s, deposits}};
    // Read once, so the layout, the time of printing and the printer come from the same settings.
    const Receipt::Settings settings = Receipt::current();
    s_receipts.booked(this, Receipt::slip(content, Session::shop(), settings), settings.when, settings.printerName);
}

// Gathers the order from what the window shows. For a walk-in, the card number and the name are
// the walk-in text. The lines keep their own deposits even when these are waived, and
// collectsDeposit goes along to say whether they count.
RentalBooking::Rental TRentFm::rentalOnTheDesk() const
{
    RentalBooking::Rental rental{.cardNumber = m_cardNumber->text(),
                                 .memberName = m_name->text(),
                                 .collectsDeposit = collectsDeposit(),
                                 .operatorName = Session::operatorName(),
                                 .moment = Clock::now()};
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_list->topLevelItem(i);
        rental.lines.append({.barcode = row->text(ColBarcode),
                             .name = row->text(ColName),
                             .pinyin = row->text(ColPinyin),
                             .deposit = DeskList::amountOf(row->text(ColDeposit)),
                             .dailyRent = DeskList::amountOf(row->text(ColDailyRent)),
                             .periodDays = row->data(ColDue, PeriodRole).toInt()});
    }
    return rental;
}
