#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDialog>
#include <QList>
#include <QSqlRecord>

class QLineEdit;
class QPushButton;
class QSqlDatabase;
class QTableWidget;
class NumberEdit;

// 顾客退货: takes back goods sold at the sales desk against one sale line; closes after one return.
class TCustomerRefundFm : public QDialog
{
    Q_OBJECT

public:
    explicit TCustomerRefundFm(QWidget *parent = nullptr);

    static const QStringList &columns();
    QTableWidget *grid() const { return m_grid; }

    // 搜索: the sale lines of the barcode, newest first; fills the boxes from the first.
    void search();
    // Fills the boxes from the sale line of that grid row.
    void fillFrom(int row);
    // 退货: writes the return; true when it is stored (the window then closes).
    bool TuiHuo();

private:
    void buildUi();
    QWidget *buildEntryPanel();
    void showRows();
    void followQuantity();
    // Writes the return as one booking; false after an error or a refusal (shown).
    bool writeReturn(const QSqlRecord &sale, qint64 quantity, Money amount);
    int currentRow() const;

    QTableWidget *m_grid = nullptr;
    QLineEdit *m_barcode = nullptr;
    QPushButton *m_search = nullptr;
    NumberEdit *m_quantity = nullptr;
    NumberEdit *m_amount = nullptr;
    QLineEdit *m_way = nullptr;
    QList<QSqlRecord> m_sales;
    Booking::Attempt m_attempt;   // the commit's attempt, kept while its outcome is unsettled
};
