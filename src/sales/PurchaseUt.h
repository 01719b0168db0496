#pragma once

#include "bookings/Booking.h"
#include <QDialog>
#include <QSqlRecord>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class StockInPrices;

// 商品进货-销售库: raises the stock of the goods chosen in the sales stock list and records the
// purchase; one purchase per opening.
class TPurchaseFm : public QDialog
{
    Q_OBJECT

public:
    TPurchaseFm(QWidget *parent, const QSqlRecord &goods);

    // Empties the entry boxes, quantity 1.
    void InitialData();
    // Copies the chosen goods into the upper group and their description into 说明.
    void FindKey();
    // 确定: true when the stock is raised and the purchase recorded (the window then closes).
    bool QueDing();

private:
    void buildUi();
    QLayout *buildGoodsGroup();
    QLayout *buildPurchaseGroup();

    QSqlRecord m_goods;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_place = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_goodsType = nullptr;
    QLineEdit *m_medium = nullptr;
    StockInPrices *m_prices = nullptr;
    QComboBox *m_supplier = nullptr;
    QPlainTextEdit *m_note = nullptr;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
