#pragma once

#include "core/FirstStartUpgrade.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSqlRecord;

// The login window. It is made first and stays alive (hidden) for the whole run: it begins the
// run's session (settings, shared connection, shop texts), opens the connection at start-up and
// logs the operator in.
class TLgFm : public QDialog
{
    Q_OBJECT

public:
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

    // Fills the name list and the default password (also run when the window is shown).
    void FormShow();
    // The 登录 button: true when the operator is logged in.
    bool login();
    // Not while the database is being opened: the copy and the upgrade of a first start run on.
    void reject() override;

Q_SIGNALS:
    void loggedIn();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    // The boxes and buttons rest while the database is opened; the copy and the upgrade of a first
    // start show how far they are.
    void setOpening(bool opening);
    void showUpgradeProgress(const FirstStartUpgrade::Progress &progress);
    bool verifyAccount(const QString &name, const QString &password, QSqlRecord *row);
    void upgradeClearTextPassword(const QString &name, const QString &password);

    bool m_filled = false;
    bool m_opening = false;

    QLabel *m_title = nullptr;
    QComboBox *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_hint = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_exitButton = nullptr;
};
