#pragma once

#include "platform/ListEditorSetup.h"
#include "platform/ListModel.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QList>
#include <QVariant>
#include <optional>
#include <utility>

class QAction;
class QCheckBox;
class QDataWidgetMapper;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QTableView;
class QToolBar;

// One box of the edit area, bound to a column of the selected row.
struct ListBox
{
    // Factor: a share of a price, 0 to 1 with at most four decimals.
    enum class Kind { Text, Whole, Factor, Amount, SignedAmount };

    QString column;
    QString label;
    Kind kind = Kind::Text;
    bool required = false;
    QString whenEmpty;   // put into the box on 保存 when it is empty
};

// The list editor: a modal window over one table with the tool bar 添加, 修改, 保存, 取消, 删除, 退出,
// an edit area bound to the selected row and a read-only grid of all rows. In the browse state the
// boxes only show the selected row; in the editing state the boxes take input and the grid is
// locked, so a pending row is posted by 保存 or dropped by 取消 and never by moving away from it.
// 添加 and 修改 put the focus into the first box, Enter moves to the next box and saves in the last,
// and every command has a key (shown in its tooltip), so the keyboard alone does the work.
// Each editor builds its boxes with makeBox()/makeCheckBox(), lays them out and calls start().
class ListEditor : public QDialog
{
    Q_OBJECT

public:
    QAction *button(const QString &caption) const;
    QTableView *grid() const { return m_grid; }
    ListModel *model() const { return m_model; }
    bool isEditing() const { return m_editing; }

protected:
    ListEditor(const ListEditorSetup &setup, QWidget *parent);

    // A box and its label (bold when the box is required), put into the form.
    void addBox(const ListBox &box, QFormLayout *form);
    QLineEdit *makeBox(const ListBox &box, QWidget *parent);
    // A tick stores true, no tick false.
    QCheckBox *makeCheckBox(const QString &column, const QString &caption, QWidget *parent);
    // Tool bar on top, the edit area below it, the grid at the bottom.
    void layOut(QLayout *editArea);
    QToolBar *toolBar() const { return m_toolBar; }
    // Reads the list and enters the browse state.
    void start();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Column values a row appended by 添加 starts with.
    virtual QList<std::pair<QString, QVariant>> newRowValues() const { return {}; }

    void TianJiaXiuGaiStat();
    void BaoCunQuXiaoStat();

private:
    struct Bound
    {
        ListBox box;
        QLineEdit *edit;
    };

    void buildToolBar();
    void buildGrid();
    QLabel *makeLabel(const ListBox &box, QWidget *parent);
    void switchState(bool editing);

    void TianJia();
    void XiuGai();
    void BaoCun();
    void QuXiao();
    void ShanChu();

    bool insertNewRow(const QList<std::pair<int, QVariant>> &values);
    bool saveChangedRow(const QList<std::pair<int, QVariant>> &values);
    void showStoredRowKeepingTyped();
    bool requiredFilled() const;
    void fillEmptyBoxes();
    std::optional<QList<std::pair<int, QVariant>>> boxValues();
    std::optional<QVariant> valueOf(const Bound &bound);
    bool nameTaken(const QString &name) const;
    QString nameBoxText() const;
    int currentRow() const;
    void showRow(int row);
    void focusFirstBox();

    ListEditorSetup m_setup;
    ListModel *m_model = nullptr;
    QDataWidgetMapper *m_mapper = nullptr;
    QToolBar *m_toolBar = nullptr;
    QTableView *m_grid = nullptr;
    QList<Bound> m_boxes;
    QList<std::pair<QString, QCheckBox *>> m_checkBoxes;
    bool m_editing = false;
    QString m_editedName;     // stored name of the row being changed; empty for a new row
    QSqlRecord m_readRow;     // the row being changed as this window read it
    QString m_selectedName;   // the row selected when editing began, selected again by 取消
};
