#pragma once

#include "bookings/Booking.h"
#include <QDialog>
#include <QList>
#include <QVariant>
#include <utility>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class NumberEdit;

// What sets the charge window apart from the expenditure window.
struct CashEntrySetup
{
    QString caption;
    QString itemKind;          // 收支类型.类型 whose names the item box offers
    QString itemLabel;
    QString presetItem;        // the item text on show
    bool itemRequired = false; // "选择项目!" when the item box is empty
    QString table;
    QString nameColumn;        // where the typed name goes
    QList<std::pair<QString, QVariant>> fixedValues;   // further columns with fixed values
};

// One booking of money under an item name: item, name, a whole amount of at least 1 and a note,
// written as one row with the time and the operator.
class CashEntryWindow : public QDialog
{
    Q_OBJECT

public:
    // Clears the boxes, sets the preset item and fills the item list (done on show).
    void IniData();
    // The 确定 button: true when the row is written (the window then closes).
    bool QueDing();

protected:
    CashEntryWindow(const CashEntrySetup &setup, QWidget *parent);
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    bool writeRow(qint64 amount);

    CashEntrySetup m_setup;
    QComboBox *m_item = nullptr;
    QLineEdit *m_name = nullptr;
    NumberEdit *m_amount = nullptr;
    QPlainTextEdit *m_note = nullptr;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
