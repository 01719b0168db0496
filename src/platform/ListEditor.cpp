/*
 * Edits one database table through a grid, a row of tool buttons and a set of boxes that a mapper
 * fills from the current row. The window is either browsing, with the grid enabled, or editing one
 * pending row, with the boxes enabled; switchState() moves between the two. Saving reads the boxes
 * into column values, then inserts through the model for a new row or goes through CheckedSave for
 * an existing one. An empty m_editedName is what marks the pending row as new. The boxes must be
 * made before layOut() and start() are called.
 */
#include "ListEditor.h"

#include "platform/CheckedSave.h"
#include "platform/ListModel.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/ToolCommand.h"
#include "platform/WindowKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlError>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Factor shares the unsigned decimal editor with Amount; its upper limit of 1 is tested only on
// saving, in factor().
NumberEdit::Kind numberKind(ListBox::Kind kind)
{
    switch (kind) {
    case ListBox::Kind::Whole: return NumberEdit::Kind::Whole;
    case ListBox::Kind::SignedAmount: return NumberEdit::Kind::SignedDecimal;
    default: return NumberEdit::Kind::Decimal;
    }
}

// Parsing as 64 bits lets 2147483648 be read and then refused by the range test; text too long
// even for that fails through ok.
std::optional<QVariant> wholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return QVariant(int(value));
}

// A share of a price, taken as exactly as prices are reckoned: four decimals at most.
std::optional<QVariant> factor(const QString &text)
{
    const std::optional<Money> value = Money::parseUnsigned(text);
    // Compared as Money, not as a double, so the limit is exact: "1" passes and "1.0001" is
    // refused.
    if (!value || *value > Money::fromStored(Money::Scale))
        return std::nullopt;
    return QVariant(value->toDouble());
}

// An empty optional means the text was refused; the caller deals with empty text before coming
// here.
std::optional<QVariant> amount(const QString &text, bool signedAmount)
{
    const std::optional<Money> value = signedAmount ? Money::parse(text) : Money::parseUnsigned(text);
    if (!value)
        return std::nullopt;
    return value->toVariant();
}

// The limits named in these texts are those tested in wholeNumber() and factor(), so they have to
// change together. Text boxes are never refused.
QString refusal(const ListBox &box)
{
    switch (box.kind) {
    case ListBox::Kind::Whole:
        return box.label + u"必须是0到2147483647之间的整数!"_s;
    case ListBox::Kind::Factor:
        return box.label + u"必须是0到1之间的数(最多四位小数)!"_s;
    default:
        return box.label + u"不是正确的金额(最多四位小数)!"_s;
    }
}

} // namespace

ListEditor::ListEditor(const ListEditorSetup &setup, QWidget *parent)
    : QDialog(parent)
    , m_setup(setup)
{
    // Qt deletes the window once it closes, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(setup.caption);
    m_model = new ListModel(setup.table, setup.nameColumn, setup.columns, setup.db, this);
    m_mapper = new QDataWidgetMapper(this);
    m_mapper->setModel(m_model);
    // Typing in a box does not reach the model; the values are collected by boxValues() on saving,
    // so cancelling has no typed text to undo there.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    buildToolBar();
    buildGrid();
}

void ListEditor::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Esc cancels while a row is pending; in the browse state it closes the window, as in any dialog.
    const ToolCommand commands[] = {
        {u"添加"_s, u"list-add"_s, QStyle::SP_FileIcon, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {u"修改"_s, u"document-properties"_s, QStyle::SP_FileDialogDetailedView, QKeySequence(Qt::Key_F2)},
        {u"保存"_s, u"document-save"_s, QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {u"取消"_s, u"edit-undo"_s, QStyle::SP_DialogCancelButton, QKeySequence(Qt::Key_Escape)},
        {u"删除"_s, u"edit-delete"_s, QStyle::SP_TrashIcon, QKeySequence(Qt::Key_Delete)},
        {u"退出"_s, u"application-exit"_s, QStyle::SP_DialogCloseButton, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const ToolCommand &command : commands)
        addToolCommand(m_toolBar, command);
    // The captions double as the keys by which button() finds an action, here and in start() and
    // switchState(); a changed caption must be changed in all of them.
    connect(button(u"添加"_s), &QAction::triggered, this, &ListEditor::TianJia);
    connect(button(u"修改"_s), &QAction::triggered, this, &ListEditor::XiuGai);
    connect(button(u"保存"_s), &QAction::triggered, this, &ListEditor::BaoCun);
    connect(button(u"取消"_s), &QAction::triggered, this, &ListEditor::QuXiao);
    connect(button(u"删除"_s), &QAction::triggered, this, &ListEditor::ShanChu);
    connect(button(u"退出"_s), &QAction::triggered, this, &ListEditor::close);
}

void ListEditor::buildGrid()
{
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next widget instead of walking through its cells.
    m_grid->setTabKeyNavigation(false);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    // An empty gridColumns leaves every column of the model visible in its own order.
    if (!m_setup.gridColumns.isEmpty()) {
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_grid->setColumnHidden(c, true);
        for (qsizetype i = 0; i < m_setup.gridColumns.size(); ++i) {
            const int c = m_model->fieldIndex(m_setup.gridColumns[i]);
            m_grid->setColumnHidden(c, false);
            // moveSection() takes visual positions, and earlier moves shift them. With columns id,
            // name, price and gridColumns price, name: price moves from 2 to 0, which pushes name
            // from 1 to 2, and name then moves from 2 to 1.
            header->moveSection(header->visualIndex(c), int(i));
        }
    }
    // The selection model belongs to the model set above, so this connection has to come after
    // setModel().
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, m_mapper,
            [this](const QModelIndex &current) { m_mapper->setCurrentIndex(current.row()); });
}

// Callers use the result without testing it, so the caption must match the text of an existing
// action exactly.
QAction *ListEditor::button(const QString &caption) const
{
    for (QAction *a : m_toolBar->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

void ListEditor::addBox(const ListBox &box, QFormLayout *form)
{
    // A form not yet set on a widget has no parent widget; the label and box then start as
    // children of this window and are reparented when layOut() installs the layout.
    QWidget *area = form->parentWidget() ? form->parentWidget() : this;
    QLabel *label = makeLabel(box, area);
    form->addRow(label, makeBox(box, area));
}

QLineEdit *ListEditor::makeBox(const ListBox &box, QWidget *parent)
{
    QLineEdit *edit = box.kind == ListBox::Kind::Text ? new QLineEdit(parent)
                                                      : new NumberEdit(numberKind(box.kind), parent);
    edit->setObjectName(box.column);
    m_mapper->addMapping(edit, m_model->fieldIndex(box.column));
    // The order in which boxes are made is the order Enter follows and the order in which
    // focusFirstBox() looks for a box.
    m_boxes.append({box, edit});
    edit->installEventFilter(this);   // after the mapper's own filter, so it sees keys first
    return edit;
}

QLabel *ListEditor::makeLabel(const ListBox &box, QWidget *parent)
{
    auto *label = new QLabel(box.label, parent);
    QFont font = label->font();
    // Bold type marks the boxes that requiredFilled() insists on.
    font.setBold(box.required);
    label->setFont(font);
    return label;
}

QCheckBox *ListEditor::makeCheckBox(const QString &column, const QString &caption, QWidget *parent)
{
    auto *check = new QCheckBox(caption, parent);
    check->setObjectName(column);
    m_mapper->addMapping(check, m_model->fieldIndex(column));
    // Check boxes are kept apart from m_boxes: they are saved with the row, but have no place in
    // the Enter order and no required or default value.
    m_checkBoxes.append({column, check});
    return check;
}

void ListEditor::layOut(QLayout *editArea)
{
    auto *group = new QGroupBox(this);
    group->setLayout(editArea);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addWidget(group);
    // The stretch factor gives the grid the extra height when the window grows.
    layout->addWidget(m_grid, 1);
    resize(480, 500);
}

void ListEditor::start()
{
    // Enter takes the operator from box to box; in the last box it saves. The tool bar's keys stay its own.
    QList<QWidget *> boxes;
    // The list is copied here, so a box made after start() would be left out of the Enter order.
    for (const Bound &b : std::as_const(m_boxes))
        boxes.append(b.edit);
    WindowKeys::apply(this, {.main = qobject_cast<QAbstractButton *>(m_toolBar->widgetForAction(button(u"保存"_s))),
                             .boxes = boxes});
    if (!m_model->selectAll())
        Messages::databaseError(this, m_model->lastError());
    // Row -1 stands for an empty list and clears the boxes.
    showRow(m_model->rowCount() > 0 ? 0 : -1);
    BaoCunQuXiaoStat();
}

void ListEditor::TianJiaXiuGaiStat()
{
    switchState(true);
}

void ListEditor::BaoCunQuXiaoStat()
{
    switchState(false);
}

void ListEditor::switchState(bool editing)
{
    m_editing = editing;
    for (const QString &caption : {u"添加"_s, u"修改"_s, u"删除"_s})
        button(caption)->setEnabled(!editing);
    for (const QString &caption : {u"保存"_s, u"取消"_s})
        button(caption)->setEnabled(editing);
    for (const Bound &b : std::as_const(m_boxes))
        b.edit->setEnabled(editing);
    for (const auto &[column, check] : std::as_const(m_checkBoxes))
        check->setEnabled(editing);
    // With the grid disabled the operator cannot select another row and so move the mapper off the
    // pending one.
    m_grid->setEnabled(!editing);
}

void ListEditor::TianJia()
{
    // Taken before the list is read again, since row numbers may change then; QuXiao() finds its
    // way back by the name.
    const int selected = currentRow();
    m_selectedName = selected >= 0 ? m_model->nameAt(selected) : QString();
    m_editedName.clear();
    // Another counter may have changed the list since it was read.
    if (!m_model->selectAll())
        Messages::databaseError(this, m_model->lastError());
    const int row = m_model->rowCount();
    m_model->insertRow(row);
    // Set in the model before showRow(), so that the mapper carries these starting values into the
    // boxes.
    for (const auto &[column, value] : newRowValues())
        m_model->setData(m_model->index(row, m_model->fieldIndex(column)), value);
    showRow(row);
    TianJiaXiuGaiStat();
    focusFirstBox();
}

void ListEditor::XiuGai()
{
    const int row = currentRow();
    if (row < 0)
        return;
    m_selectedName = m_editedName = m_model->nameAt(row);
    // The row as read now is what saveChangedRow() later hands over for comparison with the stored
    // one.
    m_readRow = m_model->storedRecord(row);
    TianJiaXiuGaiStat();
    // Has to follow TianJiaXiuGaiStat(), which enables every box, the name box included.
    if (m_setup.lockReservedName && nameBoxText() == m_setup.reservedName) {
        for (const Bound &b : std::as_const(m_boxes)) {
            if (b.box.column == m_setup.nameColumn)
                b.edit->setEnabled(false);
        }
    }
    focusFirstBox();
}

void ListEditor::BaoCun()
{
    // Tested before the defaults are filled in, so that a default never passes for a required
    // entry.
    if (!requiredFilled()) {
        Messages::inform(this, m_setup.requiredMessage);
        return;
    }
    fillEmptyBoxes();
    const auto values = boxValues();
    if (!values)
        return;
    // Read before selectAll() and showRow(), which refill the boxes.
    const QString name = nameBoxText();
    if (nameTaken(name)) {
        Messages::warn(this, u"名称已经存在!"_s);
        return;
    }
    const bool saved = m_editedName.isEmpty() ? insertNewRow(*values) : saveChangedRow(*values);
    if (!saved)
        return;
    m_model->selectAll();
    // Found by name, because the saved row may stand at another position after the list is read
    // again.
    showRow(m_model->rowNamed(name));
    BaoCunQuXiaoStat();
}

bool ListEditor::insertNewRow(const QList<std::pair<int, QVariant>> &values)
{
    const int row = currentRow();
    for (const auto &[column, value] : values)
        m_model->setData(m_model->index(row, column), value);
    // On failure the row stays pending and the window stays in the editing state, so the operator
    // can correct it or cancel.
    if (!m_model->submitAll()) {
        Messages::databaseError(this, m_model->lastError());
        return false;
    }
    return true;
}

// The row is written only while it still holds what this window read on 修改; another counter may
// have changed, renamed or deleted it since.
bool ListEditor::saveChangedRow(const QList<std::pair<int, QVariant>> &values)
{
    CheckedSave::Values read;
    CheckedSave::Values changed;
    // Only columns bound to a box or check box are compared and written. The column numbers come
    // from the model, so m_readRow must have its fields in the model's order.
    for (const auto &[column, value] : values) {
        const QString field = m_readRow.fieldName(column);
        read.append({field, m_readRow.value(column)});
        changed.append({field, value});
    }
    const CheckedSave::Result result = CheckedSave::update(m_model->database(), m_setup.table, read, changed);
    if (result.outcome == CheckedSave::Outcome::Failed)
        Messages::error(this, result.error);
    if (result.outcome == CheckedSave::Outcome::ChangedElsewhere) {
        Messages::warn(this, CheckedSave::changedElsewhereText());
        showStoredRowKeepingTyped();
    }
    return result.outcome == CheckedSave::Outcome::Saved;
}

// After another counter's change: the list shows the rows as stored now, the boxes keep what the
// operator typed, and the next 保存 writes over the stored row the operator has now seen. A row
// renamed or deleted elsewhere is not written again under the old name.
void ListEditor::showStoredRowKeepingTyped()
{
    // Kept aside first, because reading the list and showing the row make the mapper overwrite the
    // boxes.
    QStringList typed;
    for (const Bound &b : std::as_const(m_boxes))
        typed.append(b.edit->text());
    QList<bool> ticked;
    for (const auto &[column, check] : std::as_const(m_checkBoxes))
        ticked.append(check->isChecked());

    // The fresh values become the new basis for comparison. If 5 was read, 7 typed and 6 stored
    // elsewhere, m_readRow now holds 6, the grid shows 6 and the box keeps 7; the next save
    // compares with 6 and writes 7. When no row has the old name, m_readRow keeps its old values.
    if (const auto fresh = CheckedSave::fetch(m_model->database(), m_setup.table, m_setup.nameColumn,
                                              m_editedName)) {
        for (int i = 0; i < fresh->count(); ++i)
            m_readRow.setValue(fresh->fieldName(i), fresh->value(i));
    }
    if (!m_model->selectAll())
        Messages::databaseError(this, m_model->lastError());
    const int row = m_model->rowNamed(m_editedName);
    if (row >= 0)
        showRow(row);
    else
        m_grid->clearSelection();

    // Only now, after showRow(), can the typed text go back without being overwritten.
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        m_boxes[i].edit->setText(typed[i]);
    for (qsizetype i = 0; i < m_checkBoxes.size(); ++i)
        m_checkBoxes[i].second->setChecked(ticked[i]);
}

void ListEditor::QuXiao()
{
    m_model->revertAll();
    // If the remembered name is gone, the negative row becomes 0 and the first row is shown; an
    // empty list gives -1. Showing the row also puts the stored values back into the boxes.
    showRow(m_model->rowCount() > 0 ? std::max(m_model->rowNamed(m_selectedName), 0) : -1);
    BaoCunQuXiaoStat();
}

void ListEditor::ShanChu()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString name = m_model->nameAt(row);
    // An empty reservedName means that no row is protected, not that a row with an empty name is.
    if (!m_setup.reservedName.isEmpty() && name == m_setup.reservedName) {
        Messages::inform(this, m_setup.reservedMessage);
        return;
    }
    if (m_setup.keepOneRow && m_model->rowCount() == 1) {
        Messages::inform(this, u"至少留有一个！！"_s);
        return;
    }
    if (!askAndDeleteRow(this, m_model, row))
        return;
    m_model->fetchAll();
    // The row that moved up takes the place of the deleted one. Deleting row 4 of five gives
    // min(4, 3) = 3, the new last row; deleting the only row gives -1, which clears the boxes.
    showRow(std::min(row, m_model->rowCount() - 1));
}

bool ListEditor::requiredFilled() const
{
    for (const Bound &b : m_boxes) {
        if (b.box.required && b.edit->text().trimmed().isEmpty())
            return false;
    }
    return true;
}

void ListEditor::fillEmptyBoxes()
{
    for (const Bound &b : std::as_const(m_boxes)) {
        // The default goes in as text, so boxValues() checks and converts it just like typed
        // input.
        if (b.edit->text().trimmed().isEmpty())
            b.edit->setText(b.box.whenEmpty);
    }
}

// The values of every box in the column's stored form; nothing, after telling the operator, when a
// box holds a value the column cannot take.
std::optional<QList<std::pair<int, QVariant>>> ListEditor::boxValues()
{
    QList<std::pair<int, QVariant>> values;
    for (const Bound &b : std::as_const(m_boxes)) {
        const std::optional<QVariant> value = valueOf(b);
        // A missing optional is a refusal, while an optional holding a null QVariant is a valid
        // empty number.
        if (!value) {
            Messages::warn(this, refusal(b.box));
            b.edit->setFocus();
            return std::nullopt;
        }
        values.append({m_model->fieldIndex(b.box.column), *value});
    }
    for (const auto &[column, check] : std::as_const(m_checkBoxes))
        values.append({m_model->fieldIndex(column), check->isChecked()});
    return values;
}

std::optional<QVariant> ListEditor::valueOf(const Bound &bound)
{
    const QString text = bound.edit->text().trimmed();
    // Empty text is stored as an empty string and not as NULL, which a null QString would become;
    // an empty number box below does give NULL.
    if (bound.box.kind == ListBox::Kind::Text)
        return text.isEmpty() ? QVariant(u""_s) : QVariant(text);
    if (text.isEmpty())
        return QVariant();
    switch (bound.box.kind) {
    case ListBox::Kind::Whole: return wholeNumber(text);
    case ListBox::Kind::Factor: return factor(text);
    case ListBox::Kind::Amount: return amount(text, false);
    default: return amount(text, true);
    }
}

// A name already used by another row is refused here, before the row is posted.
bool ListEditor::nameTaken(const QString &name) const
{
    // A new row's name is always looked up. A row being edited may keep its own name, but any
    // other name is looked up.
    return (m_editedName.isEmpty() || name != m_editedName) && m_model->nameStored(name);
}

QString ListEditor::nameBoxText() const
{
    for (const Bound &b : m_boxes) {
        if (b.box.column == m_setup.nameColumn)
            return b.edit->text().trimmed();
    }
    return {};
}

int ListEditor::currentRow() const
{
    // The mapper, not the grid's selection, decides which row the commands act on; -1 means none.
    return m_mapper->currentIndex();
}

void ListEditor::showRow(int row)
{
    // The mapper ignores a negative index and would leave the old values standing, so the boxes
    // are emptied by hand.
    if (row < 0) {
        m_grid->clearSelection();
        for (const Bound &b : std::as_const(m_boxes))
            b.edit->clear();
        for (const auto &[column, check] : std::as_const(m_checkBoxes))
            check->setChecked(false);
        return;
    }
    m_grid->selectRow(row);
    // Needed besides selectRow(), which signals nothing when the row number stays the same; this
    // call refills the boxes in that case too.
    m_mapper->setCurrentIndex(row);
}

// The mapper's delegate takes Esc in a box for itself (to put back the stored value); Esc is the
// key of 取消, which does that and more.
bool ListEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Returning true keeps the event from the mapper's filter, and leaving it unaccepted lets
        // Qt go on to treat Esc as a shortcut.
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Its text selected, so that typing at once replaces it.
void ListEditor::focusFirstBox()
{
    for (const Bound &b : std::as_const(m_boxes)) {
        // Skips a name box that XiuGai() has locked.
        if (b.edit->isEnabled()) {
            b.edit->setFocus();
            b.edit->selectAll();
            return;
        }
    }
}

