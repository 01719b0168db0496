#pragma once

#include <QDialog>

class IniFile;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// 数据库设置: chooses between the data file and a PostgreSQL database; a server is saved only
// after a successful test.
class TSetDataFm : public QDialog
{
    Q_OBJECT

public:
    explicit TSetDataFm(QWidget *parent = nullptr);

    void chooseEmbedded();
    void chooseServer();
    void test();
    void save();
    void quit();

private:
    void buildUi();
    void fillFromSettings();
    bool protectClearPasswords(IniFile &ini);

    QRadioButton *m_embeddedOption = nullptr;
    QRadioButton *m_serverOption = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    QGroupBox *m_serverGroup = nullptr;
    QComboBox *m_server = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_testButton = nullptr;
    QString m_testedHost, m_testedDatabase, m_testedUser, m_testedPassword;
};
