#pragma once

#include "platform/CheckedSave.h"

#include <QDialog>
#include <QSqlRecord>
#include <optional>

class NumberEdit;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// 编辑: changes one goods row of the sales stock; its stock only through 修改库存 (the stock
// correction), which saves the whole row with the counted stock and writes the administrator log.
class TSaleEditFm : public QDialog
{
    Q_OBJECT

public:
    TSaleEditFm(QWidget *parent, const QSqlRecord &row);

    // 保存: true when the row is stored (the window then closes).
    bool BaoCun();
    void modifyStock();

private:
    void buildUi();
    QLayout *buildBoxes();
    void showRow();
    std::optional<CheckedSave::Values> typedValues() const;
    bool save(std::optional<qint64> stock);
    bool store(const CheckedSave::Values &read, const CheckedSave::Values &changed, bool logStock);
    void rereadRow();

    QSqlRecord m_row;   // the row as read, which a save expects to find unchanged
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_py = nullptr;
    QComboBox *m_goodsType = nullptr;
    NumberEdit *m_listPrice = nullptr;
    QComboBox *m_place = nullptr;
    QComboBox *m_publisher = nullptr;
    QLineEdit *m_author = nullptr;
    QComboBox *m_medium = nullptr;
    QLineEdit *m_stock = nullptr;
    QPlainTextEdit *m_description = nullptr;
};
