/*
 * Edits one row of 出租库 and saves it against the state in which it was read. m_read holds that
 * state: the boxes are filled from it, and save() gives CheckedSave both its values and the typed
 * ones. When the row was changed elsewhere in the meantime, changedElsewhere() fetches it anew
 * into m_read and offers 重新读取, while the typed text stays in the boxes. A failed save leaves the
 * dialog open.
 */
#include "RentEditUt.h"

#include "core/Session.h"
#include "platform/CheckedSave.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"
#include "rental/RentEditPicUt.h"
#include "rental/RentGoods.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Table = u"出租库"_s;
// Finds the row again after a conflict. The barcode can itself be edited, so its value is taken
// from m_read and not from the box.
const QString Key = u"条形码"_s;
// What the window may change.
const QStringList EditedColumns = {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"定价"_s, u"作者"_s,
                                   u"存放位置"_s, u"出版社"_s, u"供应商"_s, u"简介"_s, u"状态"_s, u"pic"_s};

QComboBox *dropDown(const QString &column, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(column);
    box->setEditable(true);
    // Names typed here are used as text and not added to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLineEdit *textBox(const QString &column, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(column);
    return box;
}

// Takes the edited columns out of a row in the same order as typedValues() lists them. A column
// added to one has to be added to the other, or old and new values no longer cover the same
// columns.
CheckedSave::Values valuesOf(const QSqlRecord &row)
{
    CheckedSave::Values values;
    for (const QString &column : EditedColumns)
        values.append({column, row.value(column)});
    return values;
}

// No picture becomes a null of byte array type and not an empty array, so that the column is set
// to NULL.
QVariant pictureValue(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
}

} // namespace

TRentEditFm::TRentEditFm(QWidget *parent, const QSqlRecord &row)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_read(row)
{
    // Qt deletes the window when it closes, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // The lists come before the row: adding entries to an empty combo box selects the first one,
    // which would replace the text that showRow() puts in.
    fillLists();
    showRow(row);
}

void TRentEditFm::buildUi()
{
    setWindowTitle(u"编辑"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildFields());
    layout->addLayout(buildButtons());
    resize(620, 480);
}

QWidget *TRentEditFm::buildFields()
{
    auto *group = new QGroupBox(this);
    m_barcode = textBox(u"条形码"_s, group);
    m_title = textBox(u"商品名称"_s, group);
    m_searchCode = textBox(u"py"_s, group);
    // For display only; py is not among the values that save() passes on.
    m_searchCode->setEnabled(false);
    m_type = dropDown(u"商品类型"_s, group);
    m_price = new NumberEdit(NumberEdit::Kind::Decimal, group);
    m_price->setObjectName(u"定价"_s);
    m_place = dropDown(u"存放位置"_s, group);
    m_publisher = dropDown(u"出版社"_s, group);
    m_author = textBox(u"作者"_s, group);
    m_state = dropDown(u"状态"_s, group);
    m_supplier = dropDown(u"供应商"_s, group);
    m_intro = new QPlainTextEdit(group);
    m_intro->setObjectName(u"简介"_s);
    m_intro->setTabChangesFocus(true);
    m_picture = new PictureBox(group);
    m_picture->setObjectName(u"pic"_s);
    auto *enlarge = new QPushButton(u"放大"_s, group);
    auto *change = new QPushButton(u"更改图片"_s, group);
    connect(enlarge, &QPushButton::clicked, this, &TRentEditFm::enlarge);
    connect(change, &QPushButton::clicked, this, &TRentEditFm::changePicture);

    auto *grid = new QGridLayout(group);
    const QList<std::pair<QString, QWidget *>> left = {
        {u"条形码"_s, m_barcode}, {u"商品名称"_s, m_title}, {u"拼音"_s, m_searchCode},
        {u"商品类型"_s, m_type}, {u"定价"_s, m_price}, {u"存放位置"_s, m_place},
        {u"出版社"_s, m_publisher}, {u"作者"_s, m_author}, {u"状态"_s, m_state}, {u"供应商"_s, m_supplier}};
    for (int row = 0; row < left.size(); ++row) {
        grid->addWidget(new QLabel(left[row].first, group), row, 0);
        grid->addWidget(left[row].second, row, 1);
    }
    grid->addWidget(new QLabel(u"图片"_s, group), 0, 2);
    // The picture spans two columns so that both of its buttons fit side by side below it in row
    // 5.
    grid->addWidget(m_picture, 0, 3, 5, 2);
    grid->addWidget(enlarge, 5, 3);
    grid->addWidget(change, 5, 4);
    grid->addWidget(new QLabel(u"简介"_s, group), 6, 2);
    grid->addWidget(m_intro, 6, 3, 4, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return group;
}

QLayout *TRentEditFm::buildButtons()
{
    auto *save = new QPushButton(u"保存"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    m_reload = new QPushButton(u"重新读取"_s, this);
    // Stays hidden until changedElsewhere() has a newer row to show.
    m_reload->hide();
    connect(save, &QPushButton::clicked, this, &TRentEditFm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reload, &QPushButton::clicked, this, &TRentEditFm::reload);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_reload);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    // 放大 and 更改图片, made before, are no default buttons either: Enter in the last box saves.
    WindowKeys::apply(this, {.main = save, .cancel = cancel});
    return buttons;
}

void TRentEditFm::fillLists()
{
    const QSqlDatabase db = Session::db();
    RentGoods::fillNames(m_publisher, db, u"出版社"_s);
    RentGoods::fillNames(m_supplier, db, u"供应商"_s);
    RentGoods::fillNames(m_type, db, u"商品类型"_s);
    RentGoods::fillNames(m_place, db, u"存放位置"_s);
    // Two fixed entries and no names from the database; the box is editable, so a row with another
    // state still shows its own.
    m_state->addItems({u"待租"_s, u"停租"_s});
}

void TRentEditFm::showRow(const QSqlRecord &row)
{
    m_barcode->setText(row.value(u"条形码"_s).toString());
    m_title->setText(row.value(u"商品名称"_s).toString());
    m_searchCode->setText(row.value(u"py"_s).toString());
    // setEditText() shows a stored name even when the list has no such entry, so a name removed
    // from the lists does not vanish from the item.
    m_type->setEditText(row.value(u"商品类型"_s).toString());
    const QVariant price = row.value(u"定价"_s);
    // A null price leaves the box empty, and save() turns an empty box back into null, so opening
    // and saving a row does not make its price 0.
    m_price->setText(price.isNull() ? QString() : Money::fromStored(price).toString());
    m_place->setEditText(row.value(u"存放位置"_s).toString());
    m_publisher->setEditText(row.value(u"出版社"_s).toString());
    m_author->setText(row.value(u"作者"_s).toString());
    m_state->setEditText(row.value(u"状态"_s).toString());
    m_supplier->setEditText(row.value(u"供应商"_s).toString());
    m_intro->setPlainText(row.value(u"简介"_s).toString());
    m_picture->setPicture(row.value(u"pic"_s).toByteArray());
}

// The price is handed in because save() has already checked and converted it. The other texts come
// straight from the boxes, trimmed except for the intro.
QList<std::pair<QString, QVariant>> TRentEditFm::typedValues(const QVariant &price) const
{
    return {{u"条形码"_s, m_barcode->text().trimmed()},
            {u"商品名称"_s, m_title->text().trimmed()},
            {u"商品类型"_s, m_type->currentText().trimmed()},
            {u"定价"_s, price},
            {u"作者"_s, m_author->text().trimmed()},
            {u"存放位置"_s, m_place->currentText().trimmed()},
            {u"出版社"_s, m_publisher->currentText().trimmed()},
            {u"供应商"_s, m_supplier->currentText().trimmed()},
            {u"简介"_s, m_intro->toPlainText()},
            {u"状态"_s, m_state->currentText().trimmed()},
            {u"pic"_s, pictureValue(m_picture->picture())}};
}

bool TRentEditFm::save()
{
    // A null of integer type, which stays when the box is empty; a price may be missing here,
    // whereas the window for new items demands one.
    QVariant price(QMetaType::fromType<qlonglong>());
    if (!m_price->text().trimmed().isEmpty()) {
        const auto money = m_price->money();
        // A text that is no amount stops the save before anything reaches the database.
        if (!money) {
            Messages::error(this, u"定价不是有效的金额: "_s + m_price->text().trimmed());
            return false;
        }
        price = money->toVariant();
    }
    // The values as read are the state to compare with, the typed ones are what to write. Passing
    // typed values for both would hide a change made elsewhere.
    const CheckedSave::Result result =
        CheckedSave::update(Session::db(), Table, valuesOf(m_read), typedValues(price));
    switch (result.outcome) {
    case CheckedSave::Outcome::Saved:
        accept();
        return true;
    case CheckedSave::Outcome::ChangedElsewhere:
        changedElsewhere();
        return false;
    case CheckedSave::Outcome::Failed:
        Messages::error(this, result.error);
        return false;
    }
    // Reached only if the outcome is none of the three cases above.
    return false;
}

// The operator is told; what was typed stays. The row as stored now becomes what a further 保存
// replaces, and 重新读取 shows it.
void TRentEditFm::changedElsewhere()
{
    Messages::warn(this, CheckedSave::changedElsewhereText());
    // Looks for the barcode as it was read, because the typed one may be new and not stored yet.
    const auto stored = CheckedSave::fetch(Session::db(), Table, Key, m_read.value(Key));
    // Without a row, for instance after it was deleted elsewhere, m_read stays as it was and 重新读取
    // does not appear.
    if (!stored)
        return;
    m_read = *stored;
    m_reload->show();
}

void TRentEditFm::reload()
{
    // Replaces what was typed in the boxes. The database is not read again; the row is the one
    // that changedElsewhere() fetched.
    showRow(m_read);
    m_reload->hide();
}

void TRentEditFm::changePicture()
{
    // The new picture is only in the box until save() writes it, so 取消 leaves the stored one as it
    // was.
    if (const auto picture = RentGoods::choosePicture(this, RentGoods::PictureForm::Bitmap))
        m_picture->setPicture(*picture);
}

void TRentEditFm::enlarge()
{
    // Shows the picture now in the box, which may be one that was chosen but not saved yet.
    Modal::open<TRentEditPicFm>(this, m_picture->picture());
}
