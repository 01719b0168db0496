#pragma once

#include <QDialog>
#include <optional>

class DataGrid;

// 选择商品: the available items whose barcode contains the scanned text. An item whose barcode is
// that text exactly stands first and is selected, so that Enter takes it.
class TRentGoodsChoiceFm : public QDialog
{
    Q_OBJECT

public:
    TRentGoodsChoiceFm(const QString &scanned, QWidget *parent = nullptr);

    // The barcode chosen with "确定" or a double-click; nothing on "取消".
    static std::optional<QString> choose(QWidget *parent, const QString &scanned);

    DataGrid *grid() const { return m_grid; }

Q_SIGNALS:
    void itemChosen(const QString &barcode);

private:
    void buildUi(const QString &scanned);
    void selectFirst();
    void confirm();

    DataGrid *m_grid = nullptr;
};
