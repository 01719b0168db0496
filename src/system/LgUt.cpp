/*
 * Shows the login dialog, holds the session from its construction to its destruction and turns a
 * name and password into a logged-in operator. The constructor begins the session, startUp() or
 * its two halves read the settings and open the shared connection, and login() checks the account,
 * hands its permissions to Session and emits loggedIn(). The name list needs both a shown window
 * and an open connection, which can come in either order; m_filled tells connectAtStartUp()
 * whether the list must be filled again. m_opening keeps the window from being dismissed while the
 * database is opened.
 */
#include "LgUt.h"

#include "core/Schema.h"
#include "core/Session.h"
#include "platform/DataGrid.h"
#include "platform/ElidedText.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/PasswordHash.h"
#include "platform/WindowKeys.h"
#include "system/SetDataUt.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Set by the constructor and cleared by the destructor; instance() gives nullptr outside that
// span.
TLgFm *theLoginWindow = nullptr;
const QString SuperAdmin = u"超级管理员"_s;
// A longer shop title is cut, so that the buttons stay on the screen.
constexpr int LoginTitleWidth = 560;

} // namespace

TLgFm::TLgFm(const QString &iniPath, QWidget *parent)
    : QDialog(parent)
{
    theLoginWindow = this;
    // Comes before readStartUpSettings() and connectAtStartUp(), which work on the session begun
    // here.
    Session::begin(iniPath);
    // Told once the action that took the connection has run to its end on the new link (the desk
    // opened, the card read, the booking made): a box inside that action would stop it half-way.
    Session::setNoticeHandler([](const QString &text, bool isError) {
        // A zero timer fires when control is back in the event loop. Text and flag are captured by
        // value, since the handler's arguments are gone by then, and the active window is looked
        // up at that moment, not when the notice arose.
        QTimer::singleShot(0, qApp, [text, isError] {
            if (isError)
                Messages::error(QApplication::activeWindow(), text);
            else
                Messages::inform(QApplication::activeWindow(), text);
        });
    });
    buildUi();
}

TLgFm::~TLgFm()
{
    // If a later login window has taken over the pointer, the session is no longer this one's to
    // end.
    if (theLoginWindow != this)
        return;
    Session::end();
    theLoginWindow = nullptr;
}

TLgFm *TLgFm::instance()
{
    return theLoginWindow;
}

void TLgFm::buildUi()
{
    setWindowTitle(u"系统登录"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(20);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);

    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout(group);
    m_name = new QComboBox(group);
    // Editable, so a name can be typed even when the list is empty.
    m_name->setEditable(true);
    m_name->setMinimumWidth(200);
    m_password = new QLineEdit(group);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setObjectName(u"密码"_s);
    form->addRow(u"管理员"_s, m_name);
    form->addRow(u"密码"_s, m_password);

    m_hint = new QLabel(this);
    m_hint->setObjectName(u"提示"_s);
    m_hint->hide();
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->hide();

    m_loginButton = new QPushButton(u"登录"_s, this);
    m_exitButton = new QPushButton(u"退出"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_exitButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(group);
    layout->addWidget(m_hint);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_loginButton, &QPushButton::clicked, this, &TLgFm::login);
    // Goes through the override of reject(), so 退出 obeys m_opening as well.
    connect(m_exitButton, &QPushButton::clicked, this, &TLgFm::reject);
    WindowKeys::apply(this, {.main = m_loginButton, .cancel = m_exitButton});
}

void TLgFm::startUp()
{
    readStartUpSettings();
    connectAtStartUp();
}

void TLgFm::readStartUpSettings()
{
    Session::readSettings();
    showElided(m_title, Session::shop().softName, LoginTitleWidth);
}

void TLgFm::connectAtStartUp()
{
    // The first start of a new version on a large shop copies and upgrades its data for a while:
    // the window says what it is doing meanwhile.
    m_hint->setText(u"正在打开数据库，请稍候……"_s);
    m_hint->show();
    // Paints at once: Session::open() runs next and does not return until the opening has ended,
    // so an ordinary update could come too late.
    m_hint->repaint();
    setOpening(true);
    const bool opened =
        Session::open([this](const FirstStartUpgrade::Progress &progress) { showUpgradeProgress(progress); });
    // Undone before the branches below, so the message and the settings window appear with the
    // normal cursor. The hint is also hidden before FormShow(), which may show it again with a
    // text of its own.
    setOpening(false);
    m_hint->hide();
    if (!opened) {
        Messages::inform(this, u"数据库连接失败,选择数据库."_s + u"\n原因: "_s + Session::failureReason());
        Modal::open<TSetDataFm>(this);
        return;
    }
    DataGrid::prepare(Session::db());   // while the operator types the password
    // If the window has not been shown yet, showEvent() fills the list later.
    if (m_filled)
        FormShow();   // shown before the connection was there, so the name list is still empty
}

// Calls must come in pairs: Qt keeps override cursors on a stack, and a true without its false
// would leave the wait cursor on. The progress bar is shown by the first report, not here, so an
// opening without an upgrade shows none.
void TLgFm::setOpening(bool opening)
{
    m_opening = opening;
    for (QWidget *input : QList<QWidget *>{m_name, m_password, m_loginButton, m_exitButton})
        input->setEnabled(!opening);
    if (opening) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        m_progress->hide();
    }
}

void TLgFm::showUpgradeProgress(const FirstStartUpgrade::Progress &progress)
{
    m_hint->setText(progress.what);
    m_progress->show();
    // The range comes first because QProgressBar ignores a value outside it. With 3 done of 10 the
    // bar is 30% full; a total of 0 gives Qt's busy bar.
    m_progress->setRange(0, progress.total);
    m_progress->setValue(progress.done);
}

// Escape and the title bar's close button also end here, since QDialog's close event calls
// reject() and the window stays when it is still visible afterwards.
void TLgFm::reject()
{
    if (!m_opening)
        QDialog::reject();
}

void TLgFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fills on the first showing; a later one, such as after being minimized, keeps what the
    // operator has typed.
    if (!m_filled)
        FormShow();
}

void TLgFm::FormShow()
{
    // Set before the connection check, so that connectAtStartUp() knows the window was shown
    // without names and runs this again.
    m_filled = true;
    // The method can run twice; without this the names would be listed double.
    m_name->clear();
    if (!Session::isConnected())
        return;   // start-up has said why
    QSqlQuery q(Session::db());
    if (!q.exec(u"select AdminName, pwd from 管理员"_s)) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    bool superHasDefault = false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        m_name->addItem(name);
        if (name == SuperAdmin)
            superHasDefault = PasswordHash::verify(q.value(1).toString(), Session::installation().defaultAdminPassword);
    }
    // -1 leaves nothing selected when the table has no accounts.
    m_name->setCurrentIndex(m_name->count() > 0 ? 0 : -1);
    if (superHasDefault) {
        m_name->setEditText(SuperAdmin);
        m_password->setText(Session::installation().defaultAdminPassword);
        m_hint->setText(u"默认密码: "_s + Session::installation().defaultAdminPassword);
        m_hint->show();
    }
}

// False stands for a failed query, an unknown name or a wrong password; the first is reported
// here, the other two are left to the caller. The row is filled on success alone.
bool TLgFm::verifyAccount(const QString &name, const QString &password, QSqlRecord *row)
{
    QSqlQuery q(Session::db());
    q.prepare(u"select * from 管理员 where AdminName = ?"_s);
    q.addBindValue(name);
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return false;
    }
    // next() must come first, as it moves the query onto the row whose pwd is then read.
    if (!q.next() || !PasswordHash::verify(q.value(u"pwd"_s).toString(), password))
        return false;
    *row = q.record();
    return true;
}

// Called after the password has been verified, the moment when its clear text is known to be
// right. A failed update is reported but does not stop the login; the next login finds the value
// unhashed and tries again.
void TLgFm::upgradeClearTextPassword(const QString &name, const QString &password)
{
    QSqlQuery q(Session::db());
    q.prepare(u"update 管理员 set pwd = ? where AdminName = ?"_s);
    q.addBindValue(PasswordHash::hash(password));
    q.addBindValue(name);
    if (!q.exec())
        Messages::databaseError(this, q.lastError());
}

bool TLgFm::login()
{
    const QString name = m_name->currentText();
    const QString password = m_password->text();
    if (!Session::isConnected()) {
        Messages::error(this, u"没有连接数据库，无法登录。请在数据库设置中选择数据库，重新启动软件。"_s);
        return false;
    }
    QSqlRecord row;
    if (!verifyAccount(name, password, &row)) {
        // When the connection broke during the query, verifyAccount() has already shown the
        // database error, and a message about the password would mislead.
        if (Session::db().isOpen()) {
            Messages::inform(this, u"密码不正确!"_s);
            m_password->setFocus();
            m_password->selectAll();
        }
        return false;
    }
    QHash<QString, bool> permissions;
    // A column that is absent from the row, or NULL in it, yields false, so a permission has to be
    // stored to be granted.
    for (const QString &flag : Schema::permissionColumns())
        permissions.insert(flag, row.value(flag).toBool());
    // Comes before loggedIn(), so whoever handles the signal finds the operator and the
    // permissions in place.
    Session::logIn(name, permissions);
    if (!PasswordHash::isHash(row.value(u"pwd"_s).toString()))
        upgradeClearTextPassword(name, password);
    // The window lives on hidden, and the typed password would otherwise stay in its box. The
    // local copy has served its last use above.
    m_password->clear();
    hide();
    Q_EMIT loggedIn();
    return true;
}
