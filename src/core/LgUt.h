#pragma once

#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QHash>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login window. It is made first, stays alive (hidden) for the whole run and owns every
// run-wide value: the settings file, the shared connection, the shop's texts, the operator and
// the permission flags.
class TLgFm : public QDialog
{
    Q_OBJECT

public:
    static inline const QString ConnectionName = QStringLiteral("AdoCs1");
    // How long a server may take to answer a connection, at start-up and in the settings window's test.
    static constexpr int ConnectTimeoutSeconds = 10;
    // The shared server session's waits. A write that waits for another counter's lock gives up after
    // as long as it would on the data file (its busy wait); no window's statement runs half a minute
    // on a healthy server, so past that the counter is told rather than left hanging. The grids' long
    // reads run on connections of their own, without these limits.
    static constexpr Connection::SessionLimits ServerLimits{5, 30};
    // After a reconnection that did not succeed, the next one is tried no sooner than this: an action
    // takes the connection several times, and each try may wait the whole connect time-out.
    static constexpr int ReconnectPauseSeconds = 5;

    explicit TLgFm(const QString &iniPath, QWidget *parent = nullptr);
    ~TLgFm() override;

    static TLgFm *instance();

    // Reads de.ini and opens the shared connection; on failure tells the operator and offers the
    // database settings window.
    void startUp();
    // The two halves of startUp(), for a start-up that shows the window in between: de.ini and the
    // shop's title (quick), then the shared connection (the data file's key derivation takes a while)
    // with the failure message and the settings window when it does not open.
    void readStartUpSettings();
    void connectAtStartUp();

    IniFile &settings() { return m_settings; }
    const QString &dbKind() const { return m_dbKind; }
    const QString &connectionString() const { return m_connectionString; }
    bool isConnected() const { return m_connected; }
    // Why the shared connection did not open, in the shop's words (empty while it is open).
    const QString &failureReason() const { return m_failureReason; }
    // The shared connection. A server connection whose link was lost (a restart) is opened again
    // here, at the next action that takes it; when the operator has not yet seen a statement fail
    // for it, they are told once what happened.
    QSqlDatabase db();
    // Lets go of the data file (to put a copy back in its place) and takes it up again.
    void closeConnection();
    bool reopenConnection();
    Connection::Engine engine() const { return m_engine; }
    const Installation::Settings &installation() const { return m_installation; }

    const QString &softName() const { return m_softName; }
    const QString &tel() const { return m_tel; }
    const QString &company() const { return m_company; }
    const QString &web() const { return m_web; }
    const QString &email() const { return m_email; }
    const QString &addr() const { return m_addr; }

    const QString &operatorName() const { return m_operatorName; }
    // The permission flag of the given column of 管理员, as loaded at login.
    bool can(const QString &permission) const { return m_permissions.value(permission, false); }

    // Fills the name list and the default password (also run when the window is shown).
    void FormShow();
    // The 登录 button: true when the operator is logged in.
    bool login();

Q_SIGNALS:
    void loggedIn();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void readSettings();
    void openConnection();
    void reconnectAfterLoss(QSqlDatabase &shared, bool unnoticed);
    std::optional<Connection::Target> usableTarget(QString *problem) const;
    bool verifyAccount(const QString &name, const QString &password, QSqlRecord *row);
    void upgradeClearTextPassword(const QString &name, const QString &password);

    IniFile m_settings;
    QString m_dbKind;
    QString m_connectionString;
    QString m_softName, m_tel, m_company, m_web, m_email, m_addr;
    Installation::Settings m_installation;
    Connection::Engine m_engine = Connection::Engine::Embedded;
    bool m_connected = false;
    QDeadlineTimer m_nextReconnect;   // expired: a lost server connection may be opened again now
    QString m_failureReason;
    bool m_filled = false;
    QString m_operatorName;
    QHash<QString, bool> m_permissions;

    QLabel *m_title = nullptr;
    QComboBox *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_exitButton = nullptr;
};
