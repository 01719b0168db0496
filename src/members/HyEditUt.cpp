/*
 * Runs the window that edits one member row. m_read holds the row as last read; showRow sets it
 * and fills the boxes from it, and the saves send its values along with the typed ones, so that a
 * row changed meanwhile can be noticed. BaoCun writes the ordinary columns and closes the window.
 * saveWithMoney writes balance and points as well, through a booking, then reads the row again and
 * stays open. An empty m_read means that no row was found, and the methods that need one test for
 * it.
 */
#include "HyEditUt.h"

#include "HyMoneyModifyUt.h"
#include "MemberLists.h"
#include "bookings/MemberBooking.h"
#include "core/MemberCard.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/WindowKeys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Table and key column for each fetch of the row; the update gets the table name too.
const QString Table = u"会员库"_s;
const QString KeyColumn = u"会员卡号"_s;
// The columns this window edits, as it reads and writes them.
const QStringList EditedColumns = {u"会员卡号"_s, u"会员姓名"_s, u"会员类型"_s, u"会员性别"_s, u"状态"_s,
                                   u"登记日期"_s, u"证件号码"_s, u"有效期"_s, u"单位部门"_s, u"联系方式"_s,
                                   u"住址"_s, u"备注"_s};
// Kept apart from the edited columns: their boxes are read-only, and they are written through
// saveWithMoney alone.
const QStringList MoneyColumns = {u"卡内金额"_s, u"会员积分"_s};
const QString MemberGone = u"这个会员已被删除!"_s;
// A date box at its lowest date stands for no date.
const QDate NoDate(1900, 1, 1);

} // namespace

THyEditFm::THyEditFm(QWidget *parent, const QString &card)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // If the card has no row, the boxes stay empty and m_read too, which BaoCun later reports as a
    // deleted member.
    if (const auto row = CheckedSave::fetch(Session::db(), Table, KeyColumn, card))
        showRow(*row);
}

QLineEdit *THyEditFm::addLine(const QString &column)
{
    auto *line = new QLineEdit(this);
    line->setObjectName(column);
    return line;
}

// The object name must be the column name, because typedValues uses it to look up the value read
// when nothing is selected in the list.
QComboBox *THyEditFm::addList(const QString &column, const QStringList &items, bool editable)
{
    auto *list = new QComboBox(this);
    list->setObjectName(column);
    list->setEditable(editable);
    if (editable)
        list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems(items);
    return list;
}

// showRow finds the column of a date box by its object name, so the name must be that of the
// column.
QDateEdit *THyEditFm::addDate(const QString &column)
{
    auto *date = new QDateEdit(this);
    date->setObjectName(column);
    date->setCalendarPopup(true);
    date->setDisplayFormat(u"yyyy-MM-dd"_s);
    date->setDateRange(NoDate, QDate(9999, 12, 31));
    // Qt shows this text in place of the lowest date, so NoDate looks blank. It is a space because
    // an empty text would switch the feature off and show 1900-01-01.
    date->setSpecialValueText(u" "_s);
    return date;
}

void THyEditFm::buildUi()
{
    setWindowTitle(u"会员编辑"_s);
    m_card = addLine(u"会员卡号"_s);
    m_name = addLine(u"会员姓名"_s);
    // Editable, so a type that is no longer in the list can still be shown and saved back.
    m_type = addList(u"会员类型"_s, MemberLists::memberTypes(), true);
    m_sex = addList(u"会员性别"_s, {u"男"_s, u"女"_s}, false);
    m_state = addList(u"状态"_s, {u"正常"_s, u"停用"_s}, false);
    m_balance = addLine(u"卡内金额"_s);
    m_balance->setReadOnly(true);
    m_points = addLine(u"会员积分"_s);
    m_points->setReadOnly(true);
    m_registered = addDate(u"登记日期"_s);
    m_idNumber = addLine(u"证件号码"_s);
    m_expiry = addDate(u"有效期"_s);
    m_department = addList(u"单位部门"_s, MemberLists::departments(), true);
    m_contact = addLine(u"联系方式"_s);
    m_address = addLine(u"住址"_s);
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(u"备注"_s);
    m_remark->setTabChangesFocus(true);

    auto *form = new QFormLayout;
    form->addRow(MemberLists::requiredLabel(u"会员卡号"_s), m_card);
    form->addRow(MemberLists::requiredLabel(u"会员姓名"_s), m_name);
    form->addRow(u"会员类型"_s, m_type);
    form->addRow(u"会员性别"_s, m_sex);
    form->addRow(u"状态"_s, m_state);
    form->addRow(u"卡内金额"_s, m_balance);
    form->addRow(u"积分"_s, m_points);
    form->addRow(u"登记日期"_s, m_registered);
    form->addRow(u"证件号码"_s, m_idNumber);
    form->addRow(u"有效期"_s, m_expiry);
    form->addRow(u"单位部门"_s, m_department);
    form->addRow(u"联系方式"_s, m_contact);
    form->addRow(u"住址"_s, m_address);
    form->addRow(u"备注"_s, m_remark);

    // BaoCun returns bool and does not fit the handler type of this table, so its entry is null
    // and the loop below connects it separately.
    const QList<std::pair<QString, void (THyEditFm::*)()>> actions = {
        {u"修改卡内金额和积分"_s, &THyEditFm::modifyMoney},
        {u"重新读取"_s, &THyEditFm::fetchLatest},
        {u"保存"_s, nullptr},
        {u"取消"_s, &THyEditFm::QuXiao}};
    auto *buttons = new QHBoxLayout;
    for (const auto &[caption, handler] : actions) {
        auto *button = new QPushButton(caption, this);
        // The caption doubles as object name; the key setup at the end of this method finds 保存 and
        // 取消 by it, so a changed caption must be changed there too.
        button->setObjectName(caption);
        if (handler)
            connect(button, &QPushButton::clicked, this, handler);
        else
            connect(button, &QPushButton::clicked, this, &THyEditFm::BaoCun);
        buttons->addWidget(button);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(440, 600);
    WindowKeys::apply(this, {.main = findChild<QPushButton *>(u"保存"_s), .cancel = findChild<QPushButton *>(u"取消"_s)});
}

void THyEditFm::showRow(const QSqlRecord &row)
{
    // Kept before the boxes are filled, as the basis for the next save. discardChanges passes
    // m_read itself, and the assignment then changes nothing.
    m_read = row;
    m_card->setText(row.value(u"会员卡号"_s).toString());
    m_name->setText(row.value(u"会员姓名"_s).toString());
    // Sets the text, not the index, so a stored type missing from the list is shown as well.
    m_type->setEditText(row.value(u"会员类型"_s).toString());
    // A stored value the list does not offer (or none) leaves the box unselected.
    m_sex->setCurrentIndex(m_sex->findText(row.value(u"会员性别"_s).toString()));
    m_state->setCurrentIndex(m_state->findText(row.value(u"状态"_s).toString()));
    m_balance->setText(Money::fromStored(row.value(u"卡内金额"_s)).toString());
    m_points->setText(QString::number(row.value(u"会员积分"_s).toLongLong()));
    for (QDateEdit *date : {m_registered, m_expiry}) {
        const QVariant value = row.value(date->objectName());
        // A null date goes to the lowest date and looks blank; typedValues turns that date back
        // into null.
        date->setDate(value.isNull() ? NoDate : value.toDate());
    }
    m_idNumber->setText(row.value(u"证件号码"_s).toString());
    m_department->setEditText(row.value(u"单位部门"_s).toString());
    m_contact->setText(row.value(u"联系方式"_s).toString());
    m_address->setText(row.value(u"住址"_s).toString());
    m_remark->setPlainText(row.value(u"备注"_s).toString());
}

// Taken from the row as read, not from the text of the read-only box.
Money THyEditFm::balance() const
{
    return Money::fromStored(m_read.value(u"卡内金额"_s));
}

qint64 THyEditFm::points() const
{
    // A null value counts as 0 points.
    return m_read.value(u"会员积分"_s).toLongLong();
}

// What the boxes hold, in the order of EditedColumns; nothing when a required box is empty.
std::optional<CheckedSave::Values> THyEditFm::typedValues() const
{
    const QString card = m_card->text().trimmed();
    const QString name = m_name->text().trimmed();
    if (card.isEmpty() || name.isEmpty())
        return std::nullopt;
    auto date = [](const QDateEdit *box) {
        // 1900-01-01 becomes a null date-time, while 2030-05-01 becomes midnight of that day.
        return box->date() == NoDate ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(Clock::midnight(box->date()));
    };
    // A list left unselected keeps the column as it was read.
    auto chosen = [this](const QComboBox *list) {
        return list->currentIndex() < 0 ? m_read.value(list->objectName()) : QVariant(list->currentText());
    };
    using MemberBooking::storedText;
    // The card number must stay the first pair: BaoCun and saveWithMoney take the new number from
    // first().
    return CheckedSave::Values{
        {u"会员卡号"_s, card},
        {u"会员姓名"_s, name},
        {u"会员类型"_s, storedText(m_type->currentText().trimmed())},
        {u"会员性别"_s, chosen(m_sex)},
        {u"状态"_s, chosen(m_state)},
        {u"登记日期"_s, date(m_registered)},
        {u"证件号码"_s, storedText(m_idNumber->text().trimmed())},
        {u"有效期"_s, date(m_expiry)},
        {u"单位部门"_s, storedText(m_department->currentText().trimmed())},
        {u"联系方式"_s, storedText(m_contact->text().trimmed())},
        {u"住址"_s, storedText(m_address->text().trimmed())},
        {u"备注"_s, storedText(m_remark->toPlainText())}};
}

// The old values that go with typedValues: 12 pairs in the same order, or 14 with balance and
// points. BaoCun leaves the money out because it does not write it; saveWithMoney appends the same
// two columns to the typed values, in the same order.
CheckedSave::Values THyEditFm::readValues(bool withMoney) const
{
    CheckedSave::Values values;
    for (const QString &column : EditedColumns)
        values.append({column, m_read.value(column)});
    if (withMoney) {
        for (const QString &column : MoneyColumns)
            values.append({column, m_read.value(column)});
    }
    return values;
}

// Tells the operator what became of a save; true when it was stored.
bool THyEditFm::tellOutcome(const CheckedSave::Result &result)
{
    switch (result.outcome) {
    case CheckedSave::Outcome::Saved:
        return true;
    case CheckedSave::Outcome::ChangedElsewhere:
        Messages::warn(this, CheckedSave::changedElsewhereText());
        return false;
    case CheckedSave::Outcome::Failed:
        // A duplicate means that the typed card number is already in use, which gets its own text;
        // other failures get the general one.
        Messages::inform(this, result.duplicate ? MemberBooking::cardInUseText(m_card->text().trimmed())
                                                : u"保存失败!"_s);
        return false;
    }
    return false;
}

void THyEditFm::tellFailure(const Booking::Failure &failure)
{
    // A conflict is told as a warning, since the boxes still hold what was typed; other failures
    // are told as errors.
    if (failure.kind == Booking::FailureKind::Conflict)
        Messages::warn(this, failure.text);
    else
        Messages::error(this, failure.text);
}

bool THyEditFm::BaoCun()
{
    // Without a row read there are no old values to save against.
    if (m_read.isEmpty()) {
        Messages::inform(this, MemberGone);
        return false;
    }
    const auto typed = typedValues();
    if (!typed) {
        Messages::inform(this, MemberLists::RequiredMessage);
        return false;
    }
    // The number kept for walk-in customers cannot be given to a member.
    if (MemberCard::isWalkInNumber(typed->first().second.toString())) {
        Messages::inform(this, MemberCard::WalkInNumberText);
        return false;
    }
    // The card number can be edited too: changing 1001 to 1002 sends 1001 among the old values and
    // 1002 among the typed ones.
    const auto result = CheckedSave::update(Session::db(), Table, readValues(false), *typed);
    if (!tellOutcome(result))
        return false;
    Messages::inform(this, u"保存成功!"_s);
    // Carries the card number as just stored, so a listener can find the row even when the number
    // has changed.
    Q_EMIT saved(typed->first().second.toString());
    accept();
    return true;
}

// Saves the pending boxes together with the new balance and points. The required boxes are checked
// as in BaoCun, and nothing is sent when one is empty.
bool THyEditFm::saveWithMoney(Money balance, qint64 points)
{
    auto typed = typedValues();
    if (!typed) {
        Messages::inform(this, MemberLists::RequiredMessage);
        return false;
    }
    const QString card = typed->first().second.toString();
    typed->append({u"卡内金额"_s, balance.toVariant()});
    typed->append({u"会员积分"_s, points});
    // The old values include the money here, so both sides of the correction name the same 14
    // columns.
    const auto booked = MemberBooking::correctMoney(Session::db(), {readValues(true), *typed}, Session::operatorName(),
                                                    Clock::now());
    if (!booked.ok()) {
        tellFailure(booked.failure());
        return false;
    }
    // The window stays open, so m_read must take over what is now stored; otherwise the next save
    // would compare with values this one replaced. The row is fetched by the typed number, as the
    // save may have changed it.
    if (const auto row = CheckedSave::fetch(Session::db(), Table, KeyColumn, card))
        showRow(*row);
    Q_EMIT saved(card);
    return true;
}

void THyEditFm::QuXiao()
{
    reject();
}

// Fills the boxes from m_read without asking the database, so a change made elsewhere does not
// appear here, as it does with fetchLatest.
void THyEditFm::discardChanges()
{
    if (!m_read.isEmpty())
        showRow(m_read);
}

void THyEditFm::fetchLatest()
{
    // Looks the row up by the number last read; the one in the box may be an unsaved change that
    // no row has yet.
    const auto row = CheckedSave::fetch(Session::db(), Table, KeyColumn, m_read.value(KeyColumn));
    // When the row is gone, the boxes and m_read are left as they were.
    if (!row) {
        Messages::inform(this, MemberGone);
        return;
    }
    showRow(*row);
}

void THyEditFm::modifyMoney()
{
    // The right is checked before the row, so an operator without it is told so even when no
    // member is loaded.
    if (!Session::can(u"修改会员卡内金额"_s)) {
        Messages::inform(this, u"没有权限!"_s);
        return;
    }
    if (m_read.isEmpty())
        return;
    Modal::open<THyMoneyModifyFm>(this, this);
}
