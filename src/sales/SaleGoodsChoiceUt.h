#pragma once

#include <QDialog>
#include <QList>
#include <QSqlRecord>
#include <optional>

class QTableWidget;

// 选择商品: the goods a barcode search of the sales desk found; the operator picks one.
class TSaleGoodsChoiceFm : public QDialog
{
    Q_OBJECT

public:
    // The rows need 商品id and the shown columns; the first row starts selected.
    TSaleGoodsChoiceFm(const QList<QSqlRecord> &rows, QWidget *parent = nullptr);

    // Shows the dialog; the 商品id of the chosen row, nothing when the operator cancels.
    static std::optional<qint64> choose(const QList<QSqlRecord> &rows, QWidget *parent);

    static const QStringList &columns();
    QTableWidget *grid() const { return m_grid; }
    std::optional<qint64> chosen() const { return m_chosen; }

private:
    void buildUi();
    void chooseCurrent();

    QList<QSqlRecord> m_rows;
    QTableWidget *m_grid = nullptr;
    std::optional<qint64> m_chosen;
};
