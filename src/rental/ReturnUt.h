#pragma once

#include "bookings/ReturnBooking.h"
#include "platform/Money.h"
#include "platform/ReceiptPrinter.h"

#include <QDateTime>
#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QSqlQuery;
class QTreeWidgetItem;

// 归还: takes rented items back. Each barcode finds the open rental record of the customer on the
// desk; the commit closes the records, makes the items available again and collects the rent in cash
// (an income row per item) or from the member's card.
class TReturnFm : public QDialog
{
    Q_OBJECT

public:
    enum ListColumn {
        ColBarcode, ColName, ColDailyRent, ColCardNumber, ColMemberName, ColDeposit, ColRentedAt,
        ColDays, ColRent, ColOverdue
    };

    explicit TReturnFm(QWidget *parent = nullptr);

    // Days charged for a rental from the one moment to the other: the elapsed days rounded to the
    // nearest whole number (an exact half to the even one), at least 1.
    static qint64 daysCharged(const QDateTime &rentedAt, const QDateTime &returnedAt);

    // Back to the walk-in customer with an empty list; payment way and note stay.
    void IniData();
    // The banner: rent total and the deposit to hand back.
    void CountPrice();
    // Enter in the card box.
    void readCard();
    // Enter in the barcode box.
    void findBarcode();
    // Adds the open records of the customer on the desk for the barcode: how many (-1 after an error).
    int RentRecordFind(const QString &barcode);
    // Double-click on the list: the rent of the selected row.
    void changeRent();
    // "取消": removes the selected row after a question.
    void removeRow();
    // Double-click on 未还数量.
    void showUnreturned();
    // "归还 ": true when every row is written.
    bool commit();

    QTreeWidget *list() const { return m_list; }
    // The slip of the last return (重印 prints it again).
    const ReceiptSlip &lastReceipt() const { return s_receipts.last(); }

private:
    void addScanned();
    void buildUi();
    QWidget *buildBanner();
    QWidget *buildCustomer();
    QWidget *buildBarcode();
    QWidget *buildList();
    QWidget *buildBottom();

    void addRecord(const QSqlQuery &record, const QDateTime &now);
    ReturnBooking::Return returnOnTheDesk() const;
    void refreshCustomer();
    // The slip of the return just booked, printed as the shop set it.
    void printReceipt(const ReturnBooking::Return &giveBack);
    void showSummary();

    bool m_summaryPrompt = false;
    // Kept while the program runs, so that 重印 still works after the desk was closed and opened again.
    static inline ReceiptPrinter::Desk s_receipts;

    QLabel *m_rentTotal = nullptr;
    QLabel *m_depositBack = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_cardNumber = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_type = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_unreturned = nullptr;
    QLineEdit *m_barcode = nullptr;
    QTreeWidget *m_list = nullptr;
    QComboBox *m_payment = nullptr;
    QLineEdit *m_note = nullptr;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
