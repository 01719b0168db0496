#pragma once

#include "bookings/Booking.h"
#include "platform/CheckedSave.h"
#include "platform/Money.h"

#include <QDialog>
#include <QSqlRecord>
#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// 会员编辑: edits the member row the list had selected. The row is saved only while it still holds
// what this window read; when another counter changed it meanwhile, the typed values stay. Nothing is
// held in the database while the window is open, so closing it by its frame drops what was typed,
// as 取消 does.
class THyEditFm : public QDialog
{
    Q_OBJECT

public:
    THyEditFm(QWidget *parent, const QString &card);

    // The 保存 button: true when the row is stored (the window then closes).
    bool BaoCun();
    // The 取消 button (and closing by the frame): the typed changes are dropped.
    void QuXiao();
    // The button 修改卡内金额和积分.
    void modifyMoney();
    // Reads the row as it is stored now, dropping what was typed.
    void fetchLatest();

    // The pending row, with the balance and points given, saved and logged as a card correction in
    // one transaction. False (and told) when nothing was saved.
    bool saveWithMoney(Money balance, qint64 points);
    // Refills the boxes with the row as last read.
    void discardChanges();
    Money balance() const;
    qint64 points() const;

Q_SIGNALS:
    void saved(const QString &card);

private:
    void buildUi();
    QLineEdit *addLine(const QString &column);
    QComboBox *addList(const QString &column, const QStringList &items, bool editable);
    QDateEdit *addDate(const QString &column);
    void showRow(const QSqlRecord &row);
    std::optional<CheckedSave::Values> typedValues() const;
    CheckedSave::Values readValues(bool withMoney) const;
    bool tellOutcome(const CheckedSave::Result &result);
    void tellFailure(const Booking::Failure &failure);

    QSqlRecord m_read;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_sex = nullptr;
    QComboBox *m_state = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_points = nullptr;
    QDateEdit *m_registered = nullptr;
    QLineEdit *m_idNumber = nullptr;
    QDateEdit *m_expiry = nullptr;
    QComboBox *m_department = nullptr;
    QLineEdit *m_contact = nullptr;
    QLineEdit *m_address = nullptr;
    QPlainTextEdit *m_remark = nullptr;
};
