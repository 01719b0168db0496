#pragma once

#include "bookings/RentalBooking.h"
#include "platform/Money.h"
#include "platform/ReceiptPrinter.h"

#include <QDateTime>
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// 出租: lends items of the rental stock to a member or to the walk-in customer (散客). The card is
// read, barcodes are scanned into the list, and the commit writes one rental record per item under
// one rental order number and marks the items as out.
class TRentFm : public QDialog
{
    Q_OBJECT

public:
    enum ListColumn { ColBarcode, ColName, ColPinyin, ColType, ColDeposit, ColDailyRent, ColDue, ColNote };

    explicit TRentFm(QWidget *parent = nullptr);

    // Back to the walk-in customer; the list and the deposit choice stay.
    void IniData();
    // Shows the next rental order number; false when the counter holds no number.
    bool ChuZuDanHao();
    // The banner's count and deposit total.
    void CountPrice();
    // Enter in the barcode box: finds an available item and adds it to the list.
    void SpFind();
    // Enter in the card box.
    void readCard();
    // Double-click on the list: the deposit of the selected row.
    void changeDeposit();
    // "取消": removes the selected row after a question.
    void removeRow();
    // Double-click on 未还数量.
    void showUnreturned();
    // "出租 ": true when every row is written.
    bool commit();

    QTreeWidget *list() const { return m_list; }
    // The slip of the last rental (重印 prints it again).
    const ReceiptSlip &lastReceipt() const { return s_receipts.last(); }

private:
    void buildUi();
    QWidget *buildBanner();
    QWidget *buildEntry();
    QWidget *buildMember();
    QWidget *buildList();
    QWidget *buildButtons();

    void addScanned();
    std::optional<QString> findBarcode(const QString &scanned);
    void addItem(const QString &barcode);
    bool isWalkIn() const;
    // The line's note: when the member rented the title before; empty otherwise.
    QString rentedBeforeNote(const QString &title);
    bool collectsDeposit() const;
    // The slip of the rental just booked, printed as the shop set it.
    void printReceipt(const RentalBooking::Rental &rental, qint64 orderNumber);
    RentalBooking::Rental rentalOnTheDesk() const;

    qint64 m_previewNumber = 0;
    // Kept while the program runs, so that 重印 still works after the desk was closed and opened again.
    static inline ReceiptPrinter::Desk s_receipts;

    QLabel *m_depositTotal = nullptr;
    QRadioButton *m_collect = nullptr;
    QRadioButton *m_waive = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_orderNumber = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_cardNumber = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_type = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_allowance = nullptr;
    QLineEdit *m_unreturned = nullptr;
    QLabel *m_overdue = nullptr;
    QTreeWidget *m_list = nullptr;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
