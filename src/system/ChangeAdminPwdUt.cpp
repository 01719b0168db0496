/*
 * Replaces the operator's password in steps that stop at the first failure: the two new entries
 * must agree, the old one must match the hash stored in 管理员, then the hash of the new one is
 * written. The session supplies both the account name and the database, so no other account can be
 * chosen here. A refused step leaves the dialog open; success closes it.
 */
#include "ChangeAdminPwdUt.h"

#include "core/Session.h"
#include "platform/Messages.h"
#include "platform/PasswordHash.h"
#include "platform/WindowKeys.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TChangeAdminPwdFm::TChangeAdminPwdFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing also deletes the dialog, so it must be created with new and not be used after save()
    // has succeeded.
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
}

void TChangeAdminPwdFm::buildUi()
{
    setWindowTitle(u"管理员密码修改"_s);
    auto *form = new QFormLayout;
    form->addRow(u"管理员:"_s, new QLabel(Session::operatorName(), this));
    // The pairs hold the members' addresses, so the loop fills the members themselves. chopped(1)
    // drops the colon: 旧密码: gives the object name 旧密码.
    for (auto [box, label] : {std::pair{&m_old, u"旧密码:"_s}, {&m_new, u"新密码:"_s},
                              {&m_confirm, u"确认新密码:"_s}}) {
        *box = new QLineEdit(this);
        (*box)->setObjectName(label.chopped(1));
        (*box)->setEchoMode(QLineEdit::Password);
        form->addRow(label, *box);
    }

    auto *saveButton = new QPushButton(u"保存"_s, this);
    auto *closeButton = new QPushButton(u"关闭"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(320, sizeHint().height());

    connect(saveButton, &QPushButton::clicked, this, &TChangeAdminPwdFm::save);
    connect(closeButton, &QPushButton::clicked, this, &TChangeAdminPwdFm::close);
    WindowKeys::apply(this, {.main = saveButton, .cancel = closeButton});
}

void TChangeAdminPwdFm::save()
{
    if (m_new->text() != m_confirm->text()) {
        Messages::inform(this, u"两次输入的新密码不一致！"_s);
        return;
    }
    // The account is the one the operator logged in with, looked up by that name.
    const QString operatorName = Session::operatorName();
    QSqlQuery q(Session::db());
    q.prepare(u"select pwd from 管理员 where AdminName = ?"_s);
    q.addBindValue(operatorName);
    if (!run(q))
        return;
    // next() has to come first, as value(0) is readable only on a row. A missing account gets the
    // same message as a wrong password.
    if (!q.next() || !PasswordHash::verify(q.value(0).toString(), m_old->text())) {
        Messages::inform(this, u"旧密码输入错误！"_s);
        return;
    }
    // prepare() replaces the finished select; the values follow the order of the question marks,
    // hash before name.
    q.prepare(u"update 管理员 set pwd = ? where AdminName = ?"_s);
    q.addBindValue(PasswordHash::hash(m_new->text()));
    q.addBindValue(operatorName);
    if (!run(q))
        return;
    Messages::inform(this, u"修改成功！"_s);
    close();
}

bool TChangeAdminPwdFm::run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    Messages::databaseError(this, query.lastError());
    return false;
}
