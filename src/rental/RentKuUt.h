#pragma once

#include <QDialog>
#include <QSqlRecord>

class DataGrid;
class QComboBox;
class QLineEdit;

// 出租库: the rental stock, one row per item. Entry, editing, deletion, search, the list and label
// printouts, the export, an item's picture and the copy of an item into the sales stock.
class TRentKuFm : public QDialog
{
    Q_OBJECT

public:
    explicit TRentKuFm(QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }

    // The tool-bar commands.
    void addGoods();
    void edit();
    void deleteCurrent();
    void showAll();
    void exportToExcel();
    void print();
    void toSalesStock();
    void printLabels();
    void showPicture();
    // 查找: the rows whose chosen column contains the search text.
    void find();

private:
    void buildUi();
    QWidget *buildToolBar();
    QWidget *buildSearch();
    bool copyToSalesStock(const QSqlRecord &row);

    DataGrid *m_grid = nullptr;
    QComboBox *m_field = nullptr;
    QLineEdit *m_text = nullptr;
};
