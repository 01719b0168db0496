/*
 * Collects the data of a new rental item in a dialog and books it. save() checks the boxes in
 * turn, barcodesToStore() turns the barcode into one or several, and storeAll() passes them with
 * the data they share to RentalItemBooking in a single call. A failed check or booking leaves the
 * boxes as they are, so the operator can correct them and save again. The constructor builds the
 * boxes first because InitialData() and fillLists() write to them.
 */
#include "RentAddUt.h"

#include "bookings/RentalItemBooking.h"
#include "core/Session.h"
#include "core/hs.h"
#include "platform/Clock.h"
#include "platform/DatabaseError.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"
#include "rental/RentGoods.h"

#include <QCheckBox>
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

const QString Required = u"字体加重的项目必须填写!"_s;
const QString NoCount = u"请确保填写册/集的数量并且要大于1 "_s;

QComboBox *nameBox(const QString &column, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(column);
    box->setEditable(true);
    // A typed name is taken as text but does not become an entry of the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLabel *label(const QString &text, bool required, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont font = l->font();
    // Bold is what the message Required refers to. The flag changes only the look; the check
    // itself is in save().
    font.setBold(required);
    l->setFont(font);
    return l;
}

} // namespace

TRentAddFm::TRentAddFm(QWidget *parent)
    : QDialog(parent)
{
    // Qt deletes the window when it closes, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    InitialData();
    fillLists();
}

void TRentAddFm::buildUi()
{
    setWindowTitle(u"新增商品-出租库"_s);
    auto *save = new QPushButton(u"保存"_s, this);
    auto *quit = new QPushButton(u"退出"_s, this);
    connect(save, &QPushButton::clicked, this, &TRentAddFm::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildFields());
    layout->addLayout(buildOptions());
    layout->addLayout(buttons);
    resize(620, 460);
    // Runs last, when 选择图片 from buildFields() exists as well as the two buttons made here.
    WindowKeys::apply(this, {.main = save, .cancel = quit});
}

QWidget *TRentAddFm::buildFields()
{
    auto *group = new QGroupBox(this);
    m_barcode = new QLineEdit(group);
    m_barcode->setObjectName(u"条形码"_s);
    m_title = new QLineEdit(group);
    m_title->setObjectName(u"商品名称"_s);
    // textChanged also fires when code sets or clears the title, so m_searchCode follows
    // InitialData() too and never keeps the code of the previous title.
    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString &title) { m_searchCode = PinyinCode(title); });
    m_type = nameBox(u"商品类型"_s, group);
    m_price = new NumberEdit(NumberEdit::Kind::Decimal, group);
    m_price->setObjectName(u"定价"_s);
    m_place = nameBox(u"存放位置"_s, group);
    m_publisher = nameBox(u"出版社"_s, group);
    m_author = new QLineEdit(group);
    m_author->setObjectName(u"作者"_s);
    m_intro = new QPlainTextEdit(group);
    m_intro->setObjectName(u"简介"_s);
    // Tab moves on to the next box instead of putting a tab character into the text.
    m_intro->setTabChangesFocus(true);
    m_supplier = nameBox(u"供应商"_s, group);
    m_picture = new PictureBox(group);
    m_picture->setObjectName(u"pic"_s);
    connect(m_picture, &PictureBox::clicked, this, &TRentAddFm::pictureClicked);
    auto *choose = new QPushButton(u"选择图片"_s, group);
    connect(choose, &QPushButton::clicked, this, &TRentAddFm::choosePicture);

    auto *grid = new QGridLayout(group);
    // The flag in the middle has to agree with the boxes that save() refuses to leave empty:
    // barcode, title, type and price.
    const QList<std::tuple<QString, bool, QWidget *>> left = {
        {u"条形码"_s, true, m_barcode}, {u"商品名称"_s, true, m_title}, {u"商品类型"_s, true, m_type},
        {u"定价"_s, true, m_price}, {u"存放位置"_s, false, m_place}, {u"出版社"_s, false, m_publisher},
        {u"作者"_s, false, m_author}, {u"供应商"_s, false, m_supplier}};
    for (int row = 0; row < left.size(); ++row) {
        const auto &[text, required, box] = left[row];
        grid->addWidget(label(text, required, group), row, 0);
        grid->addWidget(box, row, 1);
    }
    grid->addWidget(label(u"图片"_s, false, group), 0, 2);
    // The picture spans rows 0 to 4 beside the eight rows on the left; the button then takes row 5
    // and the intro rows 6 and 7.
    grid->addWidget(m_picture, 0, 3, 5, 1);
    grid->addWidget(choose, 5, 3);
    grid->addWidget(label(u"简介"_s, false, group), 6, 2);
    grid->addWidget(m_intro, 6, 3, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return group;
}

QLayout *TRentAddFm::buildOptions()
{
    m_setEntry = new QCheckBox(u"书籍成套录入/电视剧多集录入"_s, this);
    m_count = new NumberEdit(NumberEdit::Kind::Whole, this);
    m_count->setObjectName(u"册/集"_s);
    // Matches the unticked check box at the start; from then on the toggled signal keeps the two
    // in step.
    m_count->setEnabled(false);
    m_count->setMaximumWidth(80);
    connect(m_setEntry, &QCheckBox::toggled, m_count, &QWidget::setEnabled);
    m_clearAfter = new QCheckBox(u"保存完成后清空"_s, this);

    auto *row = new QHBoxLayout;
    row->addWidget(m_setEntry);
    row->addWidget(m_count);
    row->addWidget(new QLabel(u"册/集"_s, this));
    row->addSpacing(24);
    row->addWidget(m_clearAfter);
    row->addStretch();
    return row;
}

void TRentAddFm::fillLists()
{
    const QSqlDatabase db = Session::db();
    RentGoods::fillNames(m_place, db, u"存放位置"_s);
    RentGoods::fillNames(m_publisher, db, u"出版社"_s);
    RentGoods::fillNames(m_supplier, db, u"供应商"_s);
    RentGoods::fillNames(m_type, db, u"商品类型"_s);
}

void TRentAddFm::InitialData()
{
    m_barcode->setFocus();
    m_barcode->clear();
    m_title->clear();
    // The price starts as 0 and not empty, so an untouched price passes the empty check in save().
    m_price->setText(u"0"_s);
    m_author->clear();
    m_intro->clear();
    // The set box keeps its tick while the count is emptied, so the next set needs a count of its
    // own.
    m_count->clear();
    // Only the text is emptied; the entries of the lists remain.
    for (QComboBox *box : {m_type, m_place, m_publisher, m_supplier})
        box->setEditText(QString());
}

void TRentAddFm::choosePicture()
{
    // When no picture comes back, the one shown stays.
    if (const auto picture = RentGoods::choosePicture(this, RentGoods::PictureForm::Bitmap))
        m_picture->setPicture(*picture);
}

void TRentAddFm::pictureClicked()
{
    if (const auto picture = RentGoods::choosePicture(this, RentGoods::PictureForm::AsChosen))
        m_picture->setPicture(*picture);
}

bool TRentAddFm::save()
{
    // Spaces alone count as empty. The type is read as text, so one that is not in the list passes
    // this check.
    for (const QString &text : {m_barcode->text(), m_title->text(), m_type->currentText(), m_price->text()}) {
        if (text.trimmed().isEmpty()) {
            Messages::inform(this, Required);
            return false;
        }
    }
    // A box can be filled and still hold no amount, for example a text with two points.
    const auto price = m_price->money();
    if (!price) {
        Messages::error(this, u"定价不是有效的金额: "_s + m_price->text().trimmed());
        return false;
    }
    const QStringList barcodes = barcodesToStore();
    if (barcodes.isEmpty()) {
        Messages::inform(this, NoCount);
        return false;
    }
    // storeAll() has already shown the reason, so no second message follows.
    if (!storeAll(barcodes, *price))
        return false;
    Messages::inform(this, u"保存成功!"_s);
    // Without the tick the boxes keep their contents, which suits a next item that differs in
    // little more than its barcode.
    if (m_clearAfter->isChecked())
        InitialData();
    return true;
}

// The barcode, or base-1 .. base-N for a set; empty when a set has no count of at least 2.
QStringList TRentAddFm::barcodesToStore()
{
    const QString barcode = m_barcode->text().trimmed();
    if (!m_setEntry->isChecked())
        return {barcode};
    bool whole = false;
    // An empty text or a number too large for an int clears whole, which ends in the same empty
    // list as a count of 0 or 1.
    const int count = m_count->text().trimmed().toInt(&whole);
    if (!whole || count < 2)
        return {};
    QStringList barcodes;
    // Barcode A100 with a count of 3 gives A100-1, A100-2 and A100-3; the bare A100 is not among
    // them.
    for (int n = 1; n <= count; ++n)
        barcodes.append(barcode + u'-' + QString::number(n));
    return barcodes;
}

// A set is stored whole or not at all.
bool TRentAddFm::storeAll(const QStringList &barcodes, Money price)
{
    // The initialiser is positional, so its order has to follow the fields of Goods. The typed
    // texts are trimmed except for the intro, where spaces and line breaks stay as entered.
    const RentalItemBooking::Goods goods{
        barcodes, m_title->text().trimmed(), m_type->currentText().trimmed(), m_searchCode, price,
        m_author->text().trimmed(), m_place->currentText().trimmed(), m_publisher->currentText().trimmed(),
        m_supplier->currentText().trimmed(), m_intro->toPlainText(), m_picture->picture()};
    // The full list goes into one call; booking volume by volume from here would let a failure
    // leave part of a set behind.
    const auto booked = RentalItemBooking::enter(Session::db(), goods, Session::operatorName(), Clock::now());
    if (!booked.ok())
        Messages::error(this, booked.failure().text);
    return booked.ok();
}
