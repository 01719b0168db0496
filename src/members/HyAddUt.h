#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// 会员添加: registers a member card and books the type's opening fee as income, both or neither.
class THyAddFm : public QDialog
{
    Q_OBJECT

public:
    explicit THyAddFm(QWidget *parent = nullptr);

    // Clears the boxes and fills the type, department and sex lists (done on show).
    void IniData();
    // The 保存 button: true when the member and the fee are stored.
    bool BaoCun();

Q_SIGNALS:
    void registered(const QString &card);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QLineEdit *addLine(const QString &column);
    void chooseType(const QString &type);
    bool writeMember(const QString &card, const QString &name);
    void clearForNext();

    Money m_fee;
    QLabel *m_feeLabel = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_sex = nullptr;
    QLineEdit *m_idNumber = nullptr;
    QComboBox *m_department = nullptr;
    QLineEdit *m_contact = nullptr;
    QLineEdit *m_address = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QDateEdit *m_expiry = nullptr;
    QCheckBox *m_clearAfterSave = nullptr;
    QPushButton *m_save = nullptr;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
