/*
 * The login window, which also owns the program's shared database connection. startUp() reads the
 * settings and then opens the connection, in that order, because the connection string comes from
 * the settings. login() checks the account, keeps its name and permissions, hides the window and
 * announces the login. The window must outlive every use of db(), since its destructor closes the
 * connection. On a server, db() also notices a lost link and restores it before handing the
 * connection out.
 */
#include "LgUt.h"

#include "core/ConnectFailure.h"
#include "core/Schema.h"
#include "core/SetDataUt.h"
#include "platform/DataFileCheck.h"
#include "platform/DataGrid.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/PasswordHash.h"
#include "platform/ServerLink.h"
#include "platform/Transaction.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

TLgFm *theLoginWindow = nullptr;
const QString SuperAdmin = u"超级管理员"_s;

} // namespace

// Only builds the controls; settings and connection wait for startUp().
TLgFm::TLgFm(const QString &iniPath, QWidget *parent)
    : QDialog(parent)
    , m_settings(iniPath)
{
    theLoginWindow = this;
    buildUi();
}

TLgFm::~TLgFm()
{
    Connection::close(ConnectionName);
    // A window made later may have taken the place already, and its pointer must stay.
    if (theLoginWindow == this)
        theLoginWindow = nullptr;
}

TLgFm *TLgFm::instance()
{
    return theLoginWindow;
}

void TLgFm::buildUi()
{
    setWindowTitle(u"系统登录"_s);
    // Replaces the whole set of flags, which adds a minimise button to the dialog. It is done
    // before the window is shown, as changing the flags of a visible window hides it.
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
    // Editable, so that a name can be typed even when the list could not be filled.
    m_name->setEditable(true);
    m_name->setMinimumWidth(200);
    m_password = new QLineEdit(group);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(u"管理员"_s, m_name);
    form->addRow(u"密码"_s, m_password);

    m_hint = new QLabel(this);
    m_hint->hide();

    m_loginButton = new QPushButton(u"登录"_s, this);
    m_exitButton = new QPushButton(u"退出"_s, this);
    m_loginButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_exitButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(group);
    layout->addWidget(m_hint);
    layout->addLayout(buttons);

    connect(m_loginButton, &QPushButton::clicked, this, &TLgFm::login);
    connect(m_exitButton, &QPushButton::clicked, this, &TLgFm::reject);
}

void TLgFm::startUp()
{
    readStartUpSettings();
    connectAtStartUp();
}

void TLgFm::readStartUpSettings()
{
    readSettings();
    m_title->setText(m_softName);
}

void TLgFm::connectAtStartUp()
{
    openConnection();
    if (!m_connected) {
        Messages::inform(this, u"数据库连接失败,选择数据库."_s + u"\n原因: "_s + m_failureReason);
        // The connection is not tried again after this dialog; until it is reopened, login()
        // refuses and asks for a restart.
        Modal::open<TSetDataFm>(this);
        return;
    }
    DataGrid::prepare(db());   // while the operator types the password
    if (m_filled)
        FormShow();   // shown before the connection was there, so the name list is still empty
}

void TLgFm::readSettings()
{
    // A missing key reads as "0", not as empty.
    const auto part1 = [this](const QString &key) { return m_settings.value(u"part1"_s, key, u"0"_s); };
    m_softName = part1(u"softname"_s);
    m_tel = part1(u"tel"_s);
    m_company = part1(u"Company"_s);
    m_web = part1(u"Web"_s);
    m_email = part1(u"Email"_s);
    m_addr = part1(u"addr"_s);
    m_dbKind = m_settings.value(u"part1"_s, u"abc"_s, u"a"_s);
    m_connectionString = part1(u"csAccess"_s);
    // The kind "s" selects the server's string; any other value keeps csAccess.
    if (m_dbKind == u"s"_s)
        m_connectionString = part1(u"csSql"_s);
    m_installation = Installation::read(m_settings);
}

void TLgFm::openConnection()
{
    // The name is used again for the new connection, so the old one goes first. The flag is reset
    // with it, so that every early return below leaves the window unconnected.
    Connection::close(ConnectionName);
    m_connected = false;
    m_failureReason.clear();
    const auto target = usableTarget(&m_failureReason);
    if (!target)
        return;
    QString error;
    // Set before the attempt, because the failure text depends on the engine.
    m_engine = target->engine;
    // The leading false forbids creating a data file: a wrong path must fail here and not yield a
    // new, empty database.
    m_connected = Connection::open(*target, ConnectionName, {false, ConnectTimeoutSeconds, ServerLimits}, &error)
                      .has_value();
    if (!m_connected)
        m_failureReason = ConnectFailure::reason(m_engine, error);
    // The data file was opened with the password of the connection string, so that one replaces
    // the password read from the install section.
    if (m_connected && target->engine == Connection::Engine::Embedded)
        m_installation.databasePassword = target->password;
}

void TLgFm::closeConnection()
{
    Connection::close(ConnectionName);
    m_connected = false;
}

// Uses the connection string as last read; changed settings take effect only after readSettings().
bool TLgFm::reopenConnection()
{
    openConnection();
    return m_connected;
}

// The target of the settings, unless something stops the connection from being tried at all: no usable
// settings, or a data file that an open would change or could not use.
std::optional<Connection::Target> TLgFm::usableTarget(QString *problem) const
{
    *problem = m_settings.readError();
    if (problem->isEmpty() && !m_settings.exists())
        *problem = u"没有设置文件 "_s + m_settings.path();
    if (!problem->isEmpty())
        return std::nullopt;
    // A relative path in the string is resolved against the folder of the settings file.
    auto target = Connection::parse(m_connectionString, QFileInfo(m_settings.path()).absolutePath(), problem);
    // The problem text is also the verdict: empty means that the file may be opened.
    if (target && target->engine == Connection::Engine::Embedded)
        *problem = DataFileCheck::problem(target->file);
    if (!problem->isEmpty())
        return std::nullopt;
    return target;
}

// Never inside a transaction: its later statements would run on the new link outside it, and be
// stored while the earlier ones are lost. They fail instead, and so does the transaction.
QSqlDatabase TLgFm::db()
{
    // With false, Qt returns the connection as it is and does not try to open a closed one by
    // itself.
    QSqlDatabase shared = QSqlDatabase::database(ConnectionName, false);
    // m_connected stays true after a loss, so later calls go on trying; a data file has no link to
    // lose and is skipped.
    if (m_connected && m_engine == Connection::Engine::Postgres && !Transaction::isOpenOn(ConnectionName)) {
        const ServerLink::State link = ServerLink::of(shared);
        if (link != ServerLink::State::Up && m_nextReconnect.hasExpired())
            reconnectAfterLoss(shared, link == ServerLink::State::LostUnnoticed);
    }
    // Copies of a QSqlDatabase share one connection, so this handle is also the reopened one.
    return shared;
}

// A failed attempt leaves the connection closed: its statements fail as lost, and an action after the
// pause tries again.
void TLgFm::reconnectAfterLoss(QSqlDatabase &shared, bool unnoticed)
{
    QString error;
    if (!Connection::reopen(shared, ServerLimits, &error)) {
        // Without the pause, each call of db() during an outage would wait for another failing
        // attempt.
        m_nextReconnect.setRemainingTime(ReconnectPauseSeconds * 1000);
        // Only a loss not noticed before is announced; repeated attempts stay silent. The message
        // goes to the active window, since the login window is hidden while others work.
        if (unnoticed)
            Messages::error(QApplication::activeWindow(), u"与数据库服务器的连接已断开，重新连接没有成功: "_s
                                                              + ConnectFailure::reason(m_engine, error));
        return;
    }
    if (unnoticed)
        Messages::inform(QApplication::activeWindow(), u"与数据库服务器的连接曾断开，已重新连接。"_s);
}

void TLgFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shown again after a login, the window keeps its list; it is filled at the first showing
    // only.
    if (!m_filled)
        FormShow();
}

void TLgFm::FormShow()
{
    // Set even if there is no connection yet: connectAtStartUp() sees by it that the window is
    // already on screen and fills the list afterwards.
    m_filled = true;
    m_name->clear();
    if (!m_connected)
        return;   // start-up has said why
    QSqlQuery q(db());
    if (!q.exec(u"select AdminName, pwd from 管理员"_s)) {
        Messages::databaseError(this, q.lastError());
        return;
    }
    bool superHasDefault = false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        m_name->addItem(name);
        // Tests whether the account still has the password of a new installation. If so, name and
        // password are filled in below and the hint is shown; once the password is changed, both
        // stay away.
        if (name == SuperAdmin)
            superHasDefault = PasswordHash::verify(q.value(1).toString(), m_installation.defaultAdminPassword);
    }
    m_name->setCurrentIndex(m_name->count() > 0 ? 0 : -1);
    if (superHasDefault) {
        m_name->setEditText(SuperAdmin);
        m_password->setText(m_installation.defaultAdminPassword);
        m_hint->setText(u"默认密码: "_s + m_installation.defaultAdminPassword);
        m_hint->show();
    }
}

// False stands for a failed query as well as for an unknown name or a wrong password; row is
// filled only on success.
bool TLgFm::verifyAccount(const QString &name, const QString &password, QSqlRecord *row)
{
    QSqlQuery q(db());
    // All columns are fetched because login() reads the permission flags from the same row.
    q.prepare(u"select * from 管理员 where AdminName = ?"_s);
    q.addBindValue(name);
    if (!q.exec()) {
        Messages::databaseError(this, q.lastError());
        return false;
    }
    if (!q.next() || !PasswordHash::verify(q.value(u"pwd"_s).toString(), password))
        return false;
    *row = q.record();
    return true;
}

void TLgFm::upgradeClearTextPassword(const QString &name, const QString &password)
{
    QSqlQuery q(db());
    q.prepare(u"update 管理员 set pwd = ? where AdminName = ?"_s);
    q.addBindValue(PasswordHash::hash(password));
    q.addBindValue(name);
    // A failure is shown but does not stop the login; the stored text is still no hash, so the
    // next login tries again.
    if (!q.exec())
        Messages::databaseError(this, q.lastError());
}

bool TLgFm::login()
{
    const QString name = m_name->currentText();
    const QString password = m_password->text();
    if (!m_connected) {
        Messages::error(this, u"没有连接数据库，无法登录。请在数据库设置中选择数据库，重新启动软件。"_s);
        return false;
    }
    QSqlRecord row;
    if (!verifyAccount(name, password, &row)) {
        // With the connection closed, the password was not the cause, and verifyAccount() has
        // already shown the database error.
        if (db().isOpen()) {
            Messages::inform(this, u"密码不正确!"_s);
            m_password->setFocus();
            m_password->selectAll();
        }
        return false;
    }
    // Each flag is written anew at every login, so nothing remains of the previous operator; a
    // null flag reads as not permitted.
    for (const QString &flag : Schema::permissionColumns())
        m_permissions.insert(flag, row.value(flag).toBool());
    m_operatorName = name;
    if (!PasswordHash::isHash(row.value(u"pwd"_s).toString()))
        upgradeClearTextPassword(name, password);
    // Emptied before hiding, so the next operator does not find the password when the window
    // returns.
    m_password->clear();
    hide();
    // Emitted last: the slots may already rely on the operator's name and permissions.
    Q_EMIT loggedIn();
    return true;
}
