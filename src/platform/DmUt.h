#pragma once

#include <QObject>
#include <functional>

class ReportRows;
class QWidget;

// The data module: made once at start-up, it holds what several windows share. Here: the export of
// a list's rows to a spreadsheet. Columns that hold money (stored as whole ten-thousandths) are told
// by the predicate and written as amounts.
class TDmFm : public QObject
{
    Q_OBJECT

public:
    using ColumnTest = std::function<bool(const QString &column)>;

    explicit TDmFm(ColumnTest isMoneyColumn = {}, QObject *parent = nullptr);
    ~TDmFm() override;

    static TDmFm *instance();
    // Where exported workbooks are kept: a folder of the operator's own.
    static QString exportFolder();

    // Writes the fields firstField..lastField of every row into a new workbook (a header row of the
    // field names, then one row per record) and opens it with the desktop's spreadsheet program.
    // Without one: "系统没excel，不能导出Excel！", then an offer to save the workbook as a file.
    void ExportToExcel(const ReportRows &rows, int firstField, int lastField, QWidget *parent);

private:
    static bool makeExportFolder(QWidget *parent);
    static QString freshWorkbookName(QWidget *parent);
    static QString workbookNameChosen(QWidget *parent);
    bool writeWorkbook(const ReportRows &rows, int firstField, int lastField, const QString &file, QWidget *parent);

    ColumnTest m_isMoneyColumn;
};
