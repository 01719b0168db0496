#pragma once

#include "platform/Money.h"

#include <QObject>
#include <optional>

class NumberEdit;
class QLineEdit;
class QWidget;

// The price boxes of both stock-in windows (定价, 进货单价, 进货数量, 折扣, 总金额), which keep each
// other up to date as the operator types: the price factor follows the two prices, a typed factor
// sets the purchase price, and the total follows purchase price and quantity.
class StockInPrices : public QObject
{
    Q_OBJECT

public:
    struct Values
    {
        Money listPrice;
        Money unitPrice;
        qint64 quantity = 0;
        std::optional<double> discount;
        Money total;
    };

    explicit StockInPrices(QWidget *owner);

    NumberEdit *listPrice() const { return m_listPrice; }
    NumberEdit *unitPrice() const { return m_unitPrice; }
    NumberEdit *quantity() const { return m_quantity; }
    NumberEdit *discount() const { return m_discount; }
    QLineEdit *total() const { return m_total; }

    // Empties the boxes and sets the quantity to 1.
    void clear();
    // The boxes' values; nothing when 定价, 进货单价 or 进货数量 is empty or no number.
    std::optional<Values> values() const;
    // True when 折扣 is empty or a number of at most four decimals; otherwise tells the operator in
    // front of the window and puts the focus on the box.
    bool discountAccepted(QWidget *window) const;

private:
    void pricesTyped();
    void discountTyped();
    void updateTotal();

    NumberEdit *m_listPrice;
    NumberEdit *m_unitPrice;
    NumberEdit *m_quantity;
    NumberEdit *m_discount;
    QLineEdit *m_total;
};
