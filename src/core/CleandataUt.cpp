/*
 * Lets the operator tick groups of business data and deletes them for good. One table of captions,
 * SQL statements and messages drives both the tick boxes and the deletion, matched by position.
 * Confirming runs a fixed chain: password, backup, then all ticked deletions in one transaction. A
 * failure at any stage ends the chain and leaves the dialog open.
 */
#include "CleandataUt.h"

#include "core/BackupUt.h"
#include "core/Installation.h"
#include "core/LgUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/PasswordHash.h"
#include "platform/Transaction.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order here is the order of the boxes and of execution. A new entry gets its box without
// further code, but its statement runs exactly as written, with no values bound.
const QList<TCleanDataFm::Deletion> &TCleanDataFm::deletions()
{
    static const QList<Deletion> list = {
        {u"清空出租库"_s, u"delete from 出租库"_s, u"删除出租库数据完毕!"_s},
        {u"清空销售库"_s, u"delete from 销售库"_s, u"删除销售库数据完毕!"_s},
        {u"清空会员库"_s, u"delete from 会员库"_s, u"删除会员数据完毕!"_s},
        {u"删除全部出租记录"_s, u"delete from 出租记录"_s, u"删除出租记录数据完毕!"_s},
        {u"清空收入记录"_s, u"delete from 收入记录"_s, u"删除收入记录数据完毕!"_s},
        {u"删除已还出租记录"_s, u"delete from 出租记录 where 已还 = '是'"_s, u"删除已还出租记录数据完毕!"_s},
        {u"销售记录"_s, u"delete from 销售记录"_s, u"删除销售记录数据完毕!"_s},
        {u"进货记录"_s, u"delete from 进货记录"_s, u"删除进货记录数据完毕!"_s},
        {u"收入记录"_s, u"delete from 收入记录"_s, u"删除收入记录数据完毕!"_s},
        {u"支出记录"_s, u"delete from 支出记录"_s, u"删除支出记录数据完毕!"_s},
        {u"退货记录"_s, u"delete from 退货记录"_s, u"删除退货记录数据完毕!"_s},
    };
    return list;
}

TCleanDataFm::TCleanDataFm(QWidget *parent)
    : QDialog(parent)
{
    // The dialog deletes itself once closed, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"清理数据"_s);
    buildUi();
}

void TCleanDataFm::buildUi()
{
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);

    auto *notice = new QGroupBox(u"重要提示:"_s, this);
    auto *noticeText = new QLabel(u"此步操作将永久性删除数据信息,强烈建议您备份数据后再进行."_s, notice);
    noticeText->setWordWrap(true);
    noticeText->setStyleSheet(u"color: darkblue"_s);
    (new QVBoxLayout(notice))->addWidget(noticeText);

    auto *ticks = new QGridLayout;
    // Two boxes to a row, filled left to right: entry 5 lands in row 2, column 1. Appending in the
    // same loop keeps m_boxes[i] the box of deletions()[i], which deleteTicked relies on.
    for (int i = 0; i < deletions().size(); ++i) {
        auto *box = new QCheckBox(deletions()[i].caption, this);
        ticks->addWidget(box, i / 2, i % 2);
        m_boxes.append(box);
    }

    auto *ok = new QPushButton(u"确定"_s, this);
    auto *back = new QPushButton(u"返回"_s, this);
    // Within a dialog, push buttons are auto-default unless told otherwise; switched off, Enter
    // does not set off the deletion by accident.
    ok->setAutoDefault(false);
    back->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TCleanDataFm::QueDing);
    connect(back, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);

    auto *right = new QVBoxLayout;
    right->addWidget(notice);
    right->addLayout(ticks);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right);
}

// Finds a box by its exact caption, so 收入记录 does not match 清空收入记录; null when no caption fits.
QCheckBox *TCleanDataFm::box(const QString &caption) const
{
    for (QCheckBox *b : m_boxes) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

bool TCleanDataFm::passwordGiven()
{
    auto *dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"输入密码"_s);
    dialog->setLabelText(u"输入正确的密码后才能执行删除任务:"_s);
    dialog->setTextEchoMode(QLineEdit::Password);
    QString typed;
    // The text is handed over by the signal on acceptance, because the dialog deletes itself on
    // closing. After a cancel typed stays empty and accepted is false.
    connect(dialog, &QInputDialog::textValueSelected, this, [&typed](const QString &text) { typed = text; });
    const bool accepted = Modal::showModal(dialog) == QDialog::Accepted;
    // Read at the moment of asking, so a password changed in de.ini counts at once.
    const QString stored = Installation::read(TLgFm::instance()->settings()).dataInitPasswordHash;
    // Only a hash guards the deletion: an empty or clear-text setting lets nobody in.
    return accepted && PasswordHash::isHash(stored) && PasswordHash::verify(stored, typed);
}

void TCleanDataFm::QueDing()
{
    // Cancelling the prompt ends here too, with the same message as a wrong password.
    if (!passwordGiven()) {
        Messages::inform(this, u"密码错误!"_s);
        return;
    }
    // A copy of everything first, so that a wrong tick can be undone from the backups.
    if (!Backup::backUpBeforeClearing(this))
        return;
    // Messages are held back until the deletion has been committed, so none announces a change
    // that did not last.
    QStringList messages;
    if (!deleteTicked(&messages))
        return;
    for (const QString &message : messages)
        Messages::inform(this, message);
    close();
}

// Every ticked deletion in one transaction, so an error leaves every table as it was.
bool TCleanDataFm::deleteTicked(QStringList *messages)
{
    QSqlDatabase db = TLgFm::instance()->db();
    Transaction transaction(db);
    if (!transaction.isOpen()) {
        Messages::error(this, transaction.error());
        return false;
    }
    // Stops at the first statement that fails, without reaching the commit. With nothing ticked
    // the loop does nothing, and the empty transaction still counts as success.
    for (int i = 0; i < deletions().size(); ++i) {
        if (!m_boxes[i]->isChecked())
            continue;
        QSqlQuery q(db);
        if (!q.exec(deletions()[i].statement)) {
            Messages::databaseError(this, q.lastError());
            return false;
        }
        messages->append(deletions()[i].message);
    }
    if (!transaction.commit()) {
        Messages::error(this, transaction.error());
        return false;
    }
    return true;
}
