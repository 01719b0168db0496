#pragma once

#include "bookings/SaleBooking.h"
#include "platform/Money.h"
#include "platform/ReceiptPrinter.h"

#include <QDialog>
#include <QList>
#include <QSqlRecord>
#include <optional>

class QComboBox;
class QLayout;
class QLabel;
class QLineEdit;
class QTreeWidget;
class NumberEdit;

// 销售: the counter at which goods of the sales stock are sold to a member or a walk-in customer.
class TSaleFm : public QDialog
{
    Q_OBJECT

public:
    static inline const QString WalkIn = QStringLiteral("散客");
    static inline const QString WalkInPaysCashText = QStringLiteral("散客没有会员卡, 按现金支付。");

    using Line = SaleBooking::Line;

    explicit TSaleFm(QWidget *parent = nullptr);

    // Empty entry state for a walk-in customer; the cart and the payment way stay.
    void IniData();
    // Shows the next sales order number (the stored one plus one).
    void SaleDanHao();
    // Enter in the barcode box: finds goods in stock and adds a line.
    void SpFind();
    // Derives every line's unit price and factor from its total; fills the header.
    void CountPrice();
    // Enter in the card box.
    void readCard();
    // Double click on the cart: a new total for the selected line.
    void changeLineTotal();
    // 取消: removes the selected line after a question.
    void removeLine();
    // 销售: writes the whole sale; true when it is stored.
    bool sell();

    const QList<Line> &cart() const { return m_cart; }
    QTreeWidget *cartList() const { return m_cartList; }
    QString cardNumber() const { return m_cardNumber; }
    QString headerText(const QString &caption) const;
    // The slip of the last sale (重印 prints it again).
    const ReceiptSlip &lastReceipt() const { return s_receipts.last(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QWidget *buildHeader();
    QWidget *buildGoodsRow();
    QWidget *buildMemberRow();
    QWidget *buildCart();
    QLayout *buildPaymentRow();
    QWidget *buildButtons();
    void showLine(int row);
    void focusBarcode();
    void showOrderNumber(qint64 next);
    void setWalkIn();
    // The goods row to add; nothing when none was found or chosen.
    std::optional<QSqlRecord> findGoods(const QString &text);
    std::optional<Line> makeLine(const QSqlRecord &goods);
    int selectedLine() const;
    SaleBooking::Sale currentSale() const;
    // The slip of the sale just booked, printed as the shop set it.
    void printReceipt(const SaleBooking::Sale &sale, qint64 orderNumber);

    QLabel *m_total = nullptr;
    QLabel *m_lineCount = nullptr;
    QLabel *m_number = nullptr;
    QLineEdit *m_barcode = nullptr;
    NumberEdit *m_quantity = nullptr;
    NumberEdit *m_factor = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_type = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_unreturned = nullptr;
    QTreeWidget *m_cartList = nullptr;
    QComboBox *m_payment = nullptr;

    QList<Line> m_cart;
    QString m_cardNumber;
    qint64 m_orderNumber = 1;
    // Kept while the program runs, so that 重印 still works after the desk was closed and opened again.
    static inline ReceiptPrinter::Desk s_receipts;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
