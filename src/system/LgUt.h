#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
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

Q_SIGNALS:
    void loggedIn();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    bool verifyAccount(const QString &name, const QString &password, QSqlRecord *row);
    void upgradeClearTextPassword(const QString &name, const QString &password);

    bool m_filled = false;

    QLabel *m_title = nullptr;
    QComboBox *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_exitButton = nullptr;
};
