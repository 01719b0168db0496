#pragma once

#include <QDialog>

class DataGrid;
class QComboBox;
class QLineEdit;
class QToolBar;

// 会员资料: the member cards, searched on one of four columns, with registration, editing, deletion,
// export, the member list report and a barcode label per member.
class THyKuFm : public QDialog
{
    Q_OBJECT

public:
    explicit THyKuFm(QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }

    void find();
    void showAll();
    void addMember();
    void editMember();
    void deleteMember();
    void exportToExcel();
    void print();
    void printLabels();
    // Re-reads the list and makes the member of that card the current row.
    void showMember(const QString &card);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    QWidget *buildSearchBar();
    void selectWhenReady(const QString &card);

    QToolBar *m_toolBar = nullptr;
    QWidget *m_searchBar = nullptr;
    QComboBox *m_field = nullptr;
    QLineEdit *m_text = nullptr;
    DataGrid *m_grid = nullptr;
};
