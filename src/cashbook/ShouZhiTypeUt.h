#pragma once

#include <QDialog>

class ListModel;
class QComboBox;
class QLineEdit;
class QTableView;
class QToolBar;

// 收支类型: the income items that 收费 offers and the expenditure items that 支出 offers.
class TShouZhiTypeFm : public QDialog
{
    Q_OBJECT

public:
    explicit TShouZhiTypeFm(QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }

private:
    void buildUi();
    QToolBar *buildToolBar();
    void buildGrid();
    void TianJia();
    void ShanChu();
    void showList(const QString &selected = {});

    ListModel *m_model = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_name = nullptr;
    QTableView *m_grid = nullptr;
};
