/*
 * Edits the database choice kept in part1 of the ini file: the local data file or a PostgreSQL
 * server. The two choose methods switch the layout and set whether 保存 is open: at once for the
 * data file, after a successful test() for a server. test() remembers the values it connected with
 * in the m_tested fields, and save() builds the server's connection string from those. save() then
 * replaces clear-text passwords elsewhere in the ini file by their protected form. The session's
 * own connection is left alone; the operator is told that a restart brings the change into effect.
 */
#include "SetDataUt.h"

#include "core/Session.h"
#include "platform/Connection.h"
#include "platform/Messages.h"
#include "platform/SecretBox.h"
#include "platform/WindowKeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A name of its own keeps the trial connection apart from the shared one, which stays open during
// a test.
const QString TestConnection = u"rentavo-test-connection"_s;

} // namespace

TSetDataFm::TSetDataFm(QWidget *parent)
    : QDialog(parent)
{
    // The window deletes itself when closed, so save() and quit() do nothing after close().
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    fillFromSettings();
}

void TSetDataFm::buildUi()
{
    setWindowTitle(u"数据库设置"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The width is fixed here, the height by chooseEmbedded() and chooseServer().
    setFixedWidth(420);

    auto *choice = new QGroupBox(u"请选择"_s, this);
    m_embeddedOption = new QRadioButton(u"Access  (选择本地access数据库可以直接保存)"_s, choice);
    m_serverOption = new QRadioButton(u"PostgreSQL (只有测试连接成功才能保存)"_s, choice);
    auto *choiceLayout = new QVBoxLayout(choice);
    choiceLayout->addWidget(m_embeddedOption);
    choiceLayout->addWidget(m_serverOption);

    m_saveButton = new QPushButton(u"保存"_s, this);
    // Stays disabled until one of the choose methods or a successful test opens it.
    m_saveButton->setEnabled(false);
    m_exitButton = new QPushButton(u"退出"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_exitButton);

    m_serverGroup = new QGroupBox(u"PostgreSQL"_s, this);
    m_server = new QComboBox(m_serverGroup);
    m_server->setEditable(true);
    m_database = new QLineEdit(m_serverGroup);
    m_user = new QLineEdit(m_serverGroup);
    m_password = new QLineEdit(m_serverGroup);
    m_password->setEchoMode(QLineEdit::Password);
    m_testButton = new QPushButton(u"测试"_s, m_serverGroup);
    auto *form = new QFormLayout(m_serverGroup);
    form->addRow(u"服务器名/ip地址:"_s, m_server);
    form->addRow(u"数据库名:"_s, m_database);
    form->addRow(u"用户名:"_s, m_user);
    form->addRow(u"密码:"_s, m_password);
    form->addRow(QString(), m_testButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(choice);
    layout->addLayout(buttons);
    // Placed below the buttons, so hiding the server's boxes shortens the window without moving
    // the buttons.
    layout->addWidget(m_serverGroup);
    layout->addStretch();

    // clicked() is sent for the operator's click but not for setChecked(), which is why
    // fillFromSettings() calls the choose methods itself.
    connect(m_embeddedOption, &QRadioButton::clicked, this, &TSetDataFm::chooseEmbedded);
    connect(m_serverOption, &QRadioButton::clicked, this, &TSetDataFm::chooseServer);
    connect(m_testButton, &QPushButton::clicked, this, &TSetDataFm::test);
    connect(m_saveButton, &QPushButton::clicked, this, &TSetDataFm::save);
    connect(m_exitButton, &QPushButton::clicked, this, &TSetDataFm::quit);
    // Enter in 密码 tests the connection; 保存 is open only after a test that went through.
    WindowKeys::apply(this, {.main = m_saveButton,
                             .cancel = m_exitButton,
                             .actions = {{m_password, [this] { m_testButton->click(); }}}});
}

// Kind "a" opens the data file's layout, "s" the server's. With another value neither option is
// checked and 保存 waits for a choice.
void TSetDataFm::fillFromSettings()
{
    const QString dbKind = Session::dbKind();
    if (dbKind == u"a"_s) {
        m_embeddedOption->setChecked(true);
        chooseEmbedded();
    } else if (dbKind == u"s"_s) {
        m_serverOption->setChecked(true);
        chooseServer();
    } else {
        chooseEmbedded();
        // Must follow chooseEmbedded(), which enables the button.
        m_saveButton->setEnabled(false);
    }
    const IniFile &ini = Session::settings();
    // A key absent from the ini file shows as "0" in its box.
    const auto part1 = [&ini](const QString &key) { return ini.value(u"part1"_s, key, u"0"_s); };
    m_server->setEditText(part1(u"ServerName"_s));
    m_database->setText(part1(u"DataBaseName"_s));
    m_user->setText(part1(u"UserName"_s));
    // The file holds the protected form and the box gets the clear text. A value that cannot be
    // revealed leaves the box empty.
    m_password->setText(SecretBox::reveal(part1(u"PassWord"_s)).value_or(QString()));
}

void TSetDataFm::chooseEmbedded()
{
    m_serverGroup->setEnabled(false);
    m_serverGroup->hide();
    m_saveButton->setEnabled(true);
    setFixedHeight(164);
}

// Disables 保存 even if a test went through before: choosing the server again asks for a new test.
// The same holds when the window opens with a server already stored.
void TSetDataFm::chooseServer()
{
    m_serverGroup->setEnabled(true);
    m_serverGroup->show();
    m_saveButton->setEnabled(false);
    setFixedHeight(434);
}

void TSetDataFm::test()
{
    const QString host = m_server->currentText();
    // The operator sees the masked form of the connection string; the real one, built below, goes
    // to the parser alone.
    Messages::inform(this, Connection::maskedServerConnectionString(host, m_database->text(),
                                                                    m_user->text(), m_password->text()));
    const auto target = Connection::parse(
        Connection::serverConnectionString(host, m_database->text(), m_user->text(), m_password->text()),
        QString());
    // Stays false when the string cannot be parsed, so that case ends in the same message as a
    // refused connection.
    bool ok = false;
    if (target) {
        ok = Connection::open(*target, TestConnection, {false, Session::ConnectTimeoutSeconds}, nullptr).has_value();
        // Closed after a failed opening too, so the next test can use the name again. The test
        // needs no more than the yes or no kept in ok.
        Connection::close(TestConnection);
    }
    if (!ok) {
        Messages::inform(this, u"连接失败"_s);
        return;
    }
    // Copied after success alone, so these fields hold values that have connected, whatever is
    // typed into the boxes later.
    m_testedHost = host;
    m_testedDatabase = m_database->text();
    m_testedUser = m_user->text();
    m_testedPassword = m_password->text();
    Messages::inform(this, u"连接成功!"_s);
    m_saveButton->setEnabled(true);
}

void TSetDataFm::save()
{
    IniFile &ini = Session::settings();
    const bool server = m_serverOption->isChecked();
    // The passwords are protected before anything is written: a password that could not be protected
    // must not replace the stored one (an empty key locks the shop out of its data).
    QString why;
    // An empty result means the protection failed, with the reason in why.
    const QString password = SecretBox::protect(m_password->text().trimmed(), &why);
    // Empty on purpose for the data file, where no server string is written; the check below
    // therefore looks at it for a server alone.
    const QString testedPassword = server ? SecretBox::protect(m_testedPassword, &why) : QString();
    if (password.isEmpty() || (server && testedPassword.isEmpty())) {
        Messages::error(this, u"无法加密保存密码，设置没有保存。\n"_s + why);
        return;
    }
    // "s" and "a" are the letters fillFromSettings() tells apart. The server's boxes are stored
    // for either choice, so switching to the data file keeps them for the next time.
    QList<std::pair<QString, QString>> values{{u"abc"_s, server ? u"s"_s : u"a"_s},
                                              {u"ServerName"_s, m_server->currentText().trimmed()},
                                              {u"DataBaseName"_s, m_database->text().trimmed()},
                                              {u"UserName"_s, m_user->text().trimmed()},
                                              {u"PassWord"_s, password}};
    // For the data file csSql is not in the list, so save() leaves the stored string as it is.
    if (server) {
        // The tested string, not the boxes as they stand now.
        values.append({u"csSql"_s, Connection::serverConnectionString(m_testedHost, m_testedDatabase,
                                                                     m_testedUser, testedPassword).trimmed()});
    }
    for (const auto &[key, value] : values) {
        // The first value that cannot be written ends the save: the error is shown, the window
        // stays open and the message about restarting does not appear.
        if (!ini.setValue(u"part1"_s, key, value)) {
            Messages::error(this, ini.lastError());
            return;
        }
    }
    // The method has already told the operator what went wrong, so there is no second message
    // here.
    if (!protectClearPasswords(ini))
        return;
    Messages::inform(this, u"软件重启后生效!"_s);
    close();
}

// Passwords typed into de.ini in clear text (the data file's key in csAccess, the installation's
// passwords) are replaced by their protected form here, the rest of each value kept as it is.
bool TSetDataFm::protectClearPasswords(IniFile &ini)
{
    // The name of a field inside the csAccess connection string, not a key of the ini file.
    // valueOf() reads that one field and withValue() puts the protected text back in its place.
    const QString fileKey = u"Jet OLEDB:Database Password"_s;
    const QString cs = ini.value(u"part1"_s, u"csAccess"_s);
    const QString filePassword = Connection::valueOf(cs, fileKey);
    QString why;
    // An empty or already protected password is passed over, so repeated saves do not protect it
    // twice.
    if (!filePassword.isEmpty() && !SecretBox::isProtected(filePassword)) {
        const QString sealed = SecretBox::protect(filePassword, &why);
        // If protecting failed, the left side ends the test and the ini file is not touched; why
        // then holds the reason. Otherwise the write failed and the reason is in ini.lastError().
        if (sealed.isEmpty() || !ini.setValue(u"part1"_s, u"csAccess"_s, Connection::withValue(cs, fileKey, sealed))) {
            Messages::error(this, sealed.isEmpty() ? why : ini.lastError());
            return false;
        }
    }
    // Here the whole value is the password, so it is replaced outright. The loop stops at the
    // first failure, leaving the keys after it as they were.
    for (const QString &key : {u"DatabasePassword"_s, u"DefaultAdminPassword"_s, u"InitialMemberPassword"_s}) {
        const QString value = ini.value(u"install"_s, key);
        if (value.isEmpty() || SecretBox::isProtected(value))
            continue;
        const QString sealed = SecretBox::protect(value, &why);
        if (sealed.isEmpty() || !ini.setValue(u"install"_s, key, sealed)) {
            Messages::error(this, sealed.isEmpty() ? why : ini.lastError());
            return false;
        }
    }
    return true;
}

// Writes nothing: the ini file keeps what the last save() left in it.
void TSetDataFm::quit()
{
    Messages::inform(this, u"软件重启后生效!"_s);
    close();
}
