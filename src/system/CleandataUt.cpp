/*
 * Deletes the contents of the ticked tables once a password has been given and a backup attempted.
 * The check boxes are built from CleanUpBooking::deletions(), and their texts are the link back to
 * it: tickedCaptions() collects them and deleteChosen() receives them. QueDing() runs the steps in
 * a fixed order, password, backup, deletion, and a step that fails ends it with the dialog still
 * open.
 */
#include "CleandataUt.h"

#include "bookings/CleanUpBooking.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/PasswordHash.h"
#include "platform/WindowKeys.h"
#include "system/BackupUt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TCleanDataFm::TCleanDataFm(QWidget *parent)
    : QDialog(parent)
{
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
    const QList<CleanUpBooking::Deletion> &deletions = CleanUpBooking::deletions();
    for (int i = 0; i < deletions.size(); ++i) {
        auto *box = new QCheckBox(deletions[i].caption, this);
        ticks->addWidget(box, i / 2, i % 2);
        m_boxes.append(box);
    }

    auto *ok = new QPushButton(u"确定"_s, this);
    auto *back = new QPushButton(u"返回"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = back});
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

QCheckBox *TCleanDataFm::box(const QString &caption) const
{
    for (QCheckBox *b : m_boxes) {
        if (b->text() == caption)
            return b;
    }
    // No box has this caption; the caller must check for null.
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
    // The text is taken by signal because the dialog deletes itself on closing and must not be
    // read after showModal() returns. The captured reference is valid only while this method runs.
    connect(dialog, &QInputDialog::textValueSelected, this, [&typed](const QString &text) { typed = text; });
    const bool accepted = Modal::showModal(dialog) == QDialog::Accepted;
    // Read at the moment of asking, so a password changed in de.ini counts at once.
    const QString stored = Installation::read(Session::settings()).dataInitPasswordHash;
    // Only a hash guards the deletion: an empty or clear-text setting lets nobody in.
    return accepted && PasswordHash::isHash(stored) && PasswordHash::verify(stored, typed);
}

void TCleanDataFm::QueDing()
{
    // A cancelled prompt comes back as false too, and so gets the same message as a wrong
    // password.
    if (!passwordGiven()) {
        Messages::inform(this, u"密码错误!"_s);
        return;
    }
    // A copy of everything first, so that a wrong tick can be undone from the backups.
    if (!Backup::backUpBeforeClearing(this))
        return;
    // By now a copy has been made, or there is none because the data are on a server or the
    // operator chose to go on after a failed backup.
    const auto deleted = CleanUpBooking::deleteChosen(Session::db(), tickedCaptions());
    if (!deleted.ok()) {
        Messages::error(this, deleted.failure().text);
        return;
    }
    for (const QString &message : deleted.value())
        Messages::inform(this, message);
    close();
}

QStringList TCleanDataFm::tickedCaptions() const
{
    QStringList captions;
    for (const QCheckBox *box : m_boxes) {
        if (box->isChecked())
            captions.append(box->text());
    }
    return captions;
}
