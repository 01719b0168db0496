#pragma once

#include <QDialog>

class DataGrid;
class QToolBar;

// The administrator log: rows of 管理员日志 for the changes that bypass the normal business flow.
namespace AdminLog {

// Writes one row: the event word, now, the operator and "条形码:" + code. Errors are shown.
bool write(const QString &event, const QString &code);
// Writes one row with the note as it is; errors are only returned.
bool writeNote(const QString &event, const QString &note);

} // namespace AdminLog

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
