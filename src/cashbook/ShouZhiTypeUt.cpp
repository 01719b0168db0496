/*
 * Shows the table 收支类型 in a grid and lets the user add and delete its rows. A ListModel holds the
 * rows; TianJia and ShanChu change them through it and then call showList, which loads them again
 * and sets the selection. CashEntryWindow reads its item list from the same table, so a type added
 * here is offered there the next time such a window is shown.
 */
#include "ShouZhiTypeUt.h"

#include "core/Session.h"
#include "core/ShopLists.h"
#include "platform/ListModel.h"
#include "platform/Messages.h"
#include "platform/ToolCommand.h"
#include "platform/WindowKeys.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlError>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TShouZhiTypeFm::TShouZhiTypeFm(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The model comes first because buildGrid hands it to the grid, and showList comes last
    // because it needs both.
    m_model = new ListModel(u"收支类型"_s, u"名称"_s, listColumnsOf(u"收支类型"_s),
                            Session::db(), this);
    // Sorting by 类型 keeps the income items together and the expenditure items together.
    m_model->setSort(m_model->fieldIndex(u"类型"_s), Qt::DescendingOrder);
    buildUi();
    showList();
}

void TShouZhiTypeFm::buildUi()
{
    setWindowTitle(u"收支类型"_s);
    auto *boxes = new QGroupBox(this);
    m_kind = new QComboBox(boxes);
    // These texts are stored as they stand in 类型, and the entry windows search for the same words.
    // Changing one here alone would hide new items from them.
    m_kind->addItems({u"收入"_s, u"支出"_s});
    m_name = new QLineEdit(boxes);
    m_kind->setObjectName(u"类型"_s);
    m_name->setObjectName(u"名称"_s);
    auto *form = new QFormLayout(boxes);
    form->addRow(u"类型"_s, m_kind);
    form->addRow(u"名称"_s, m_name);
    buildGrid();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildToolBar());
    layout->addWidget(boxes);
    layout->addWidget(m_grid, 1);
    resize(360, 420);
    // Enter in 名称 adds the type, as 添加 does.
    WindowKeys::apply(this, {.actions = {{m_name, [this] { TianJia(); }}}});
}

QToolBar *TShouZhiTypeFm::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(addToolCommand(bar, {u"添加"_s, u"list-add"_s, QStyle::SP_FileIcon, QKeySequence(Qt::CTRL | Qt::Key_N)}),
            &QAction::triggered, this, &TShouZhiTypeFm::TianJia);
    connect(addToolCommand(bar, {u"删除"_s, u"edit-delete"_s, QStyle::SP_TrashIcon, QKeySequence(Qt::Key_Delete)}),
            &QAction::triggered, this, &TShouZhiTypeFm::ShanChu);
    connect(addToolCommand(bar, {u"退出"_s, u"application-exit"_s, QStyle::SP_DialogCloseButton,
                                 QKeySequence(Qt::CTRL | Qt::Key_Q)}),
            &QAction::triggered, this, &TShouZhiTypeFm::close);
    return bar;
}

void TShouZhiTypeFm::buildGrid()
{
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    // Cells cannot be edited in place, so rows change only through the commands for adding and
    // deleting.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Loads the rows again and selects the one with the given name, or the first row when rowNamed
// finds none and returns a negative number. An empty list is left without a selection.
void TShouZhiTypeFm::showList(const QString &selected)
{
    if (!m_model->selectAll())
        Messages::databaseError(this, m_model->lastError());
    if (m_model->rowCount() > 0)
        m_grid->selectRow(std::max(m_model->rowNamed(selected), 0));
}

// Adds the item at once; the name stays in its box for the next one. A name already there is
// refused by the database like any other refusal.
void TShouZhiTypeFm::TianJia()
{
    // Blanks around the name are dropped; a name of blanks only is ignored without a message.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    // The row count is also the index of the new last row: with 3 rows, 0 to 2, the new one is row
    // 3.
    const int row = m_model->rowCount();
    m_model->insertRow(row);
    m_model->setData(m_model->index(row, m_model->fieldIndex(u"名称"_s)), name);
    m_model->setData(m_model->index(row, m_model->fieldIndex(u"类型"_s)), m_kind->currentText());
    if (!m_model->submitAll()) {
        // Drops the refused row from the model, so that it is not left pending there when the next
        // name is added.
        m_model->revertAll();
        Messages::error(this, u"错误"_s);
        return;
    }
    // Loading again puts the new row in its sorted place, so it is looked up by name and not by
    // the index used above.
    showList(name);
}

void TShouZhiTypeFm::ShanChu()
{
    if (m_model->rowCount() == 0)
        return;
    // Without a current row currentIndex().row() is -1, and the first row is taken; the check
    // above makes sure that there is one. The list is loaded again only if askAndDeleteRow returns
    // true.
    if (askAndDeleteRow(this, m_model, std::max(m_grid->currentIndex().row(), 0)))
        showList();
}
