#pragma once

#include "bookings/Booking.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class StockInPrices;

// 新增商品-销售库: adds goods to the sales stock with their first stock and records the purchase.
// The window stays open for the next goods.
class TSaleAddFm : public QDialog
{
    Q_OBJECT

public:
    explicit TSaleAddFm(QWidget *parent = nullptr);

    // Empties the boxes, quantity 1, focus in 条形码.
    void InitialData();
    // Enter in 条形码: fills the boxes from the first goods row with that barcode.
    void findBarcode();
    // 保存: true when the goods and their purchase are stored.
    bool BaoCun();

private:
    void buildUi();
    QLayout *buildLeftColumn();
    QLayout *buildRightColumn();
    void fillDropDowns();

    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_goodsType = nullptr;
    StockInPrices *m_prices = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_place = nullptr;
    QLineEdit *m_author = nullptr;
    QComboBox *m_publisher = nullptr;
    QComboBox *m_medium = nullptr;
    QComboBox *m_supplier = nullptr;
    QCheckBox *m_clearAfterSave = nullptr;
    QString m_py;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
