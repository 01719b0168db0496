#pragma once

#include <QDialog>

class QLineEdit;
class QSqlQuery;

// 管理员密码修改: the logged-in operator changes his own password; only its hash is stored.
class TChangeAdminPwdFm : public QDialog
{
    Q_OBJECT

public:
    explicit TChangeAdminPwdFm(QWidget *parent = nullptr);

    void save();

private:
    void buildUi();
    // Runs the statement; the database's refusal goes to the error box.
    bool run(QSqlQuery &query);

    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
};
