#pragma once

#include <QDialog>

class QLineEdit;
class THyEditFm;

// 会员-金额,积分: sets a card's balance and points directly. It saves the edit window's pending row
// with them and writes the administrator log, or drops the pending changes altogether.
class THyMoneyModifyFm : public QDialog
{
    Q_OBJECT

public:
    THyMoneyModifyFm(QWidget *parent, THyEditFm *edit);

    // The 确定 button: true when the row is stored and logged (the window then closes).
    bool QueDing();
    // The 取消 button: the pending changes of the member row are dropped.
    void QuXiao();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();

    THyEditFm *m_edit;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_points = nullptr;
};
