#pragma once

#include <QDialog>

class DataGrid;

// 未还信息: the open rental records of one card number (or of the walk-in customer) and "确定".
class UnreturnedListWindow : public QDialog
{
    Q_OBJECT

public:
    DataGrid *grid() const { return m_grid; }

protected:
    UnreturnedListWindow(const QString &cardNumber, QWidget *parent);

private:
    void buildUi(const QString &cardNumber);

    DataGrid *m_grid = nullptr;
};
