#pragma once

#include <QDialog>

class DataGrid;
class QComboBox;
class QLineEdit;
class QSqlRecord;
class QToolBar;

// 销售库: the goods for sale with their stock. From here goods come in (new goods, restock), rows are
// edited and deleted, the list is searched, exported and printed with its barcode labels, and an item
// is copied into the rental stock.
class TSaleKuFm : public QDialog
{
    Q_OBJECT

public:
    explicit TSaleKuFm(QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }

    void find();
    void showAll();
    void addGoods();
    void restock();
    void edit();
    void deleteCurrent();
    void exportToExcel();
    void print();
    void toRentalStock();
    void printLabels();

private:
    void buildUi();
    void buildToolBar();
    QWidget *buildSearchBar();
    bool allowed(const QString &permission);
    bool copyToRentalStock(const QSqlRecord &row);

    QToolBar *m_toolBar = nullptr;
    QComboBox *m_searchColumn = nullptr;
    QLineEdit *m_searchText = nullptr;
    DataGrid *m_grid = nullptr;
};
