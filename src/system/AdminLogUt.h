#pragma once

#include <QDialog>

class DataGrid;
class QToolBar;

// 管理员日志: lists the log, deletes one row or all of them, exports and prints the rows shown.
class TAdminLogFm : public QDialog
{
    Q_OBJECT

public:
    explicit TAdminLogFm(QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }

    void deleteCurrent();
    void deleteAll();
    void exportToExcel();
    void print();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    bool execute(const QString &sql, const QVariantList &values);

    QToolBar *m_toolBar = nullptr;
    DataGrid *m_grid = nullptr;
};
