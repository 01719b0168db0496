/*
 * Runs the window that registers a new member card. Showing it calls IniData, which empties the
 * boxes and refills the lists; choosing a type then reads that type's opening fee into m_fee.
 * BaoCun checks the required boxes, and writeMember hands the boxes and m_fee to the booking.
 * m_attempt lives as long as the window, so pressing save again after a failure goes on with the
 * same attempt object.
 */
#include "HyAddUt.h"

#include "MemberLists.h"
#include "bookings/MemberBooking.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WindowKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The expiry a new card gets unless the operator picks another date; IniData puts it in the box.
const QDate DefaultExpiry(2500, 1, 1);

} // namespace

THyAddFm::THyAddFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing deletes the window and m_attempt with it, so the close question is tied to whether
    // that attempt is still unsettled.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
}

// The boxes carry the name of their column as object name.
QLineEdit *THyAddFm::addLine(const QString &column)
{
    auto *line = new QLineEdit(this);
    line->setObjectName(column);
    return line;
}

void THyAddFm::buildUi()
{
    setWindowTitle(u"会员添加"_s);
    m_feeLabel = MemberLists::requiredLabel(u"开户费:"_s);
    m_feeLabel->setObjectName(u"开户费"_s);
    m_card = addLine(u"会员卡号"_s);
    m_name = addLine(u"会员姓名"_s);
    m_type = new QComboBox(this);
    m_type->setObjectName(u"会员类型"_s);
    // textActivated comes from the operator's choice alone, so filling the list or resetting its
    // index in IniData runs no fee query.
    connect(m_type, &QComboBox::textActivated, this, &THyAddFm::chooseType);
    m_sex = new QComboBox(this);
    m_sex->setObjectName(u"会员性别"_s);
    m_idNumber = addLine(u"证件号码"_s);
    m_department = new QComboBox(this);
    m_department->setObjectName(u"单位部门"_s);
    m_department->setEditable(true);
    // A department typed by hand is taken from the edit text when saving; it does not become an
    // entry of the list.
    m_department->setInsertPolicy(QComboBox::NoInsert);
    m_contact = addLine(u"联系方式"_s);
    m_address = addLine(u"住址"_s);
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(u"备注"_s);
    m_remark->setTabChangesFocus(true);
    m_expiry = new QDateEdit(this);
    m_expiry->setObjectName(u"有效期"_s);
    m_expiry->setCalendarPopup(true);
    m_expiry->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_expiry->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));

    auto *form = new QFormLayout;
    form->addRow(m_feeLabel);
    form->addRow(MemberLists::requiredLabel(u"会员卡号"_s), m_card);
    form->addRow(MemberLists::requiredLabel(u"会员姓名"_s), m_name);
    form->addRow(MemberLists::requiredLabel(u"会员类型"_s), m_type);
    form->addRow(u"会员性别"_s, m_sex);
    form->addRow(u"证件号码"_s, m_idNumber);
    form->addRow(u"单位部门"_s, m_department);
    form->addRow(u"联系方式"_s, m_contact);
    form->addRow(u"住址"_s, m_address);
    form->addRow(u"备注"_s, m_remark);
    form->addRow(u"有效期"_s, m_expiry);

    m_clearAfterSave = new QCheckBox(u"保存后清空"_s, this);
    m_save = new QPushButton(u"保存"_s, this);
    auto *close = new QPushButton(u"关闭"_s, this);
    WindowKeys::apply(this, {.main = m_save, .cancel = close});
    connect(m_save, &QPushButton::clicked, this, &THyAddFm::BaoCun);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clearAfterSave);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 520);
}

void THyAddFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    IniData();
}

void THyAddFm::IniData()
{
    // No type is chosen yet, so there is no fee either; a fee left from an earlier showing would
    // otherwise be booked for the next card.
    m_fee = Money();
    for (QLineEdit *line : {m_card, m_name, m_idNumber, m_contact, m_address})
        line->clear();
    m_remark->clear();
    m_feeLabel->setText(u"开户费:"_s);
    m_card->setFocus();
    const bool anyType = MemberLists::memberTypeCount() > 0;
    if (!anyType)
        Messages::inform(this, u"没有 会员类型,不能添加会员,请先设置好!"_s);
    // A type is required for saving, so with no types set up the button is switched off.
    m_save->setEnabled(anyType);
    m_type->clear();
    m_type->addItems(MemberLists::memberTypes());
    // Filling an empty combo box selects its first entry. Without this reset the first type would
    // look chosen while m_fee is still zero, since chooseType has not run.
    m_type->setCurrentIndex(-1);
    m_department->clear();
    m_department->addItems(MemberLists::departments());
    m_department->setCurrentIndex(-1);
    m_department->clearEditText();
    m_sex->clear();
    // Here the automatic selection is left alone, so 男 is preselected.
    m_sex->addItems({u"男"_s, u"女"_s});
    m_expiry->setDate(DefaultExpiry);
}

void THyAddFm::chooseType(const QString &type)
{
    QSqlQuery q(Session::db());
    q.prepare(u"select 开户费 from 会员类型 where 名称 = ?"_s);
    q.addBindValue(type);
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    // A type that has no row counts as a zero fee.
    m_fee = q.next() ? Money::fromStored(q.value(0)) : Money();
    m_feeLabel->setText(u"开户费: "_s + m_fee.toString() + u" 元"_s);
}

// Saves in a fixed order: check the boxes, book, tell the operator, announce the card, then clear
// if ticked. A failed check or booking returns before anything is announced or cleared, so the
// typed values stay for another try.
bool THyAddFm::BaoCun()
{
    const QString card = m_card->text().trimmed();
    const QString name = m_name->text().trimmed();
    if (card.isEmpty() || name.isEmpty() || m_type->currentText().isEmpty()) {
        Messages::inform(this, MemberLists::RequiredMessage);
        return false;
    }
    if (!writeMember(card, name))
        return false;
    Messages::inform(this, u"完成!"_s);
    // Sent after the booking has succeeded, so a list that listens can find the new row when it
    // reads again.
    Q_EMIT registered(card);
    if (m_clearAfterSave->isChecked())
        clearForNext();
    return true;
}

// The member row and its opening-fee income row are booked together; the outcome is told after.
bool THyAddFm::writeMember(const QString &card, const QString &name)
{
    // The values are matched to the fields by position: contact comes before department here,
    // although the form shows them the other way round. A new field in NewMember must be added at
    // the same place in this list.
    const MemberBooking::NewMember member{
        card, name, m_type->currentText(), m_sex->currentText(), m_idNumber->text().trimmed(),
        m_contact->text().trimmed(), m_department->currentText().trimmed(), m_address->text().trimmed(),
        m_remark->toPlainText(), m_expiry->date(), m_fee,
        Installation::read(Session::settings()).initialMemberPassword};
    // Taken once, outside the lambda, so that each call of the lambda would book the same moment.
    const QDateTime moment = Clock::now();
    // The lambda refers to locals of this method and must not be kept beyond this call. The key it
    // receives is passed on to the booking together with the member.
    const Booking::Result<Booking::Done> booked =
        Booking::once<Booking::Done>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            return MemberBooking::registerMember(db, member, Session::operatorName(), moment, key);
        });
    if (booked.ok()) {
        // A booking can succeed and still have something to tell; that note comes before the
        // completion message of BaoCun.
        if (!booked.note().isEmpty())
            Messages::inform(this, booked.note());
        return true;
    }
    // A conflict is told as a plain notice, other failures as errors.
    if (booked.failure().kind == Booking::FailureKind::Conflict)
        Messages::inform(this, booked.failure().text, u"提示"_s);
    else
        Messages::error(this, booked.failure().text);
    return false;
}

// Ready for the next card of the same type: the personal boxes are emptied, type, fee, sex and
// expiry stay.
void THyAddFm::clearForNext()
{
    // The type is left out on purpose: m_fee still belongs to it, so chooseType need not run again
    // for the next card.
    for (QLineEdit *line : {m_card, m_name, m_idNumber, m_contact, m_address})
        line->clear();
    m_department->clearEditText();
    m_remark->clear();
    m_card->setFocus();
}
