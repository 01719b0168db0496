#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDialog>

class NumberEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// 会员充值: puts money on a member card, or takes it off, and books it as income "充值".
class THyChongZhiFm : public QDialog
{
    Q_OBJECT

public:
    explicit THyChongZhiFm(QWidget *parent = nullptr);

    // Enter in "卡号:": shows the member of that card.
    void findMember();
    // The 充值 button: true when the balance and the income row are stored (the window then closes).
    bool ChongZhi();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QLineEdit *addShown(const QString &name);
    QString signedText() const;
    void showSignedAmount();

    QLineEdit *m_cardEntry = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_balance = nullptr;
    NumberEdit *m_amount = nullptr;
    QCheckBox *m_negative = nullptr;
    QLabel *m_signedAmount = nullptr;
    QPlainTextEdit *m_note = nullptr;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
