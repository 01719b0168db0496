#pragma once

#include "core/ImportRows.h"
#include "platform/TableFile.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// 数据导入: brings in the members, rental goods or sales goods a shop already keeps in a CSV file or
// a workbook. The file's titles are matched to the table's columns (the operator may correct each),
// the first rows are previewed with what will be refused and why, and 导入 writes every accepted row
// in one booking.
class TDataImportFm : public QDialog
{
    Q_OBJECT

public:
    // Rows shown in the preview; all of them are checked.
    static constexpr int PreviewRows = 200;

    explicit TDataImportFm(QWidget *parent = nullptr);

    // Reads the file and matches its titles; false (the operator told why) when it cannot be read.
    bool openFile(const QString &file);
    void setKind(Import::Kind kind);
    // The drop-down choosing the file's column for a column of the table.
    QComboBox *matchBox(const QString &column) const;
    QTableWidget *preview() const { return m_preview; }
    QString summary() const;
    // The 导入 button.
    void DaoRu();

private:
    void buildUi();
    QWidget *buildMatchGroup();
    void chooseFile();
    Import::Kind kind() const;
    void rebuildMatch();
    void recheck();
    void fillPreview();
    QList<int> chosenMatch() const;

    QComboBox *m_kind = nullptr;
    QLabel *m_file = nullptr;
    QTableWidget *m_match = nullptr;
    QTableWidget *m_preview = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_import = nullptr;
    QList<QComboBox *> m_matchBoxes;
    QString m_fileName;
    TableFile::Table m_table;
    QList<Import::CheckedRow> m_checked;
};
