#pragma once

#include <QDialog>
#include <QVariant>
#include <functional>

class NumberEdit;

// 销售库存修改: sets the stock of the goods being edited to the count typed. 确定 hands the count to
// the edit window, which saves the row with it; 取消 leaves everything unsaved.
class TSaleStockModifyFm : public QDialog
{
    Q_OBJECT

public:
    // save stores the row with the given stock and tells whether it did.
    using Save = std::function<bool(qint64 stock)>;

    TSaleStockModifyFm(QWidget *parent, const QVariant &stock, Save save);

    void QueDing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();

    Save m_save;
    NumberEdit *m_stock = nullptr;
};
