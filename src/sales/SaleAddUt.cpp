/*
 * Enters new goods into the sales stock together with their first purchase. A known barcode can
 * fill the descriptive boxes from goods already stored. On saving, the entries go into two
 * records, one for the goods and one for the purchase, and both are handed to a single booking.
 * Unlike a dialog that closes on success, the window stays open, so several goods can be entered
 * in a row; a tick box decides whether the entries are cleared in between.
 */
#include "SaleAddUt.h"

#include "bookings/StockIn.h"
#include "core/Session.h"
#include "core/hs.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"
#include "sales/SalesStock.h"
#include "sales/StockInPrices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSaleAddFm::TSaleAddFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing asks first while it is unknown whether the last save was stored, as m_attempt does
    // not outlive the window.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    setAttribute(Qt::WA_DeleteOnClose);
    // Creates the boxes that the two calls after it write to, so it has to run first.
    buildUi();
    InitialData();
    fillDropDowns();
}

void TSaleAddFm::buildUi()
{
    setWindowTitle(u"新增商品-销售库"_s);
    // Both column builders place boxes owned by this object, so it must exist before they run.
    m_prices = new StockInPrices(this);
    auto *columns = new QHBoxLayout;
    columns->addLayout(buildLeftColumn());
    columns->addLayout(buildRightColumn());

    m_clearAfterSave = new QCheckBox(u"保存完成后清空"_s, this);
    auto *saveButton = new QPushButton(u"保存"_s, this);
    auto *exitButton = new QPushButton(u"退出"_s, this);
    // The result of BaoCun is ignored here: success does not close the window, and a failure has
    // already been shown.
    connect(saveButton, &QPushButton::clicked, this, &TSaleAddFm::BaoCun);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::close);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_clearAfterSave);
    bottom->addStretch();
    bottom->addWidget(saveButton);
    bottom->addWidget(exitButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(bottom);
    resize(640, 420);
    // Enter in 条形码 fills the boxes from goods of that barcode; the price boxes are made first, so
    // the order of the boxes is given.
    WindowKeys::apply(this, {.main = saveButton,
                             .cancel = exitButton,
                             .actions = {{m_barcode, [this] { findBarcode(); }}},
                             .boxes = {m_barcode, m_name, m_goodsType, m_prices->listPrice(), m_prices->unitPrice(),
                                       m_prices->quantity(), m_prices->discount(), m_place, m_author, m_publisher,
                                       m_medium, m_supplier}});
}

QLayout *TSaleAddFm::buildLeftColumn()
{
    m_barcode = new QLineEdit(this);
    m_barcode->setObjectName(u"条形码"_s);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"商品名称"_s);
    // The code follows the name however it changes, by typing, by findBarcode or by clearing, so
    // BaoCun can use m_py without working it out again.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &name) { m_py = PinyinCode(name); });
    m_goodsType = SalesStock::nameBox(u"商品类型"_s, this);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(u"简介"_s);
    m_description->setTabChangesFocus(true);

    auto *form = new QFormLayout;
    form->addRow(SalesStock::requiredLabel(u"条形码"_s, this), m_barcode);
    form->addRow(SalesStock::requiredLabel(u"商品名称"_s, this), m_name);
    form->addRow(SalesStock::requiredLabel(u"商品类型"_s, this), m_goodsType);
    form->addRow(SalesStock::requiredLabel(u"定价"_s, this), m_prices->listPrice());
    form->addRow(SalesStock::requiredLabel(u"进货单价"_s, this), m_prices->unitPrice());
    form->addRow(SalesStock::requiredLabel(u"进货数量"_s, this), m_prices->quantity());
    form->addRow(u"折扣"_s, m_prices->discount());
    form->addRow(u"简介"_s, m_description);
    return form;
}

QLayout *TSaleAddFm::buildRightColumn()
{
    m_place = SalesStock::nameBox(u"存放位置"_s, this);
    m_author = new QLineEdit(this);
    m_author->setObjectName(u"作者"_s);
    m_publisher = SalesStock::nameBox(u"出版社"_s, this);
    m_medium = SalesStock::nameBox(u"介质"_s, this);
    m_supplier = SalesStock::nameBox(u"供应商"_s, this);

    auto *form = new QFormLayout;
    form->addRow(u"存放位置"_s, m_place);
    form->addRow(u"作者"_s, m_author);
    form->addRow(u"出版社"_s, m_publisher);
    form->addRow(u"介质"_s, m_medium);
    form->addRow(u"供应商"_s, m_supplier);
    form->addRow(u"总金额"_s, m_prices->total());
    return form;
}

// Fills the lists offered by the five name boxes. 作者 is a plain text box and has no list.
void TSaleAddFm::fillDropDowns()
{
    SalesStock::fillNames(m_goodsType, u"商品类型"_s);
    SalesStock::fillNames(m_place, u"存放位置"_s);
    SalesStock::fillNames(m_medium, u"介质"_s);
    SalesStock::fillNames(m_supplier, u"供应商"_s);
    SalesStock::fillNames(m_publisher, u"出版社"_s);
}

// Runs on opening and again after a save when 保存完成后清空 is ticked. The drop-down lists keep their
// names, as only the edit text is emptied. Focus returns to 条形码 for the next goods.
void TSaleAddFm::InitialData()
{
    for (QLineEdit *box : {m_barcode, m_name, m_author})
        box->clear();
    for (QComboBox *box : {m_goodsType, m_place, m_publisher, m_medium, m_supplier})
        box->setEditText(QString());
    m_description->clear();
    m_prices->clear();
    m_barcode->setFocus();
}

// Copies what describes the goods and leaves unit price, quantity, discount and supplier alone, as
// those belong to the new purchase. When no row comes back, the boxes keep what they hold.
void TSaleAddFm::findBarcode()
{
    // Letter case aside; goods whose barcode is just as typed come first.
    const QString barcode = m_barcode->text().trimmed();
    QSqlQuery q(Session::db());
    // With AB1 under 商品id 3 and ab1 under 商品id 9, typing ab1 takes number 9, since the exact match
    // sorts first. Among equal matches the lowest 商品id wins. The folded barcode is bound first,
    // for the match, and the typed one second, for the sort.
    q.prepare(u"select 商品名称, 商品类型, 定价, 存放位置, 出版社, 作者, 介质, 简介 from 销售库 where "_s
              + SqlLike::equals(u"条形码"_s, Session::db())
              + u" order by case when 条形码 = ? then 0 else 1 end, 商品id"_s);
    q.addBindValue(SqlLike::foldCase(barcode));
    q.addBindValue(barcode);
    if (!q.exec() || !q.next())
        return;
    // The values are read by position, so the numbers 0 to 7 must follow the order of the select
    // list above.
    m_name->setText(q.value(0).toString());
    m_goodsType->setEditText(q.value(1).toString());
    // A null price empties the box, so a missing price is not shown as zero and an earlier entry
    // does not stay behind.
    m_prices->listPrice()->setText(q.value(2).isNull() ? QString() : Money::fromStored(q.value(2)).toString());
    m_place->setEditText(q.value(3).toString());
    m_publisher->setEditText(q.value(4).toString());
    m_author->setText(q.value(5).toString());
    m_medium->setEditText(q.value(6).toString());
    m_description->setPlainText(q.value(7).toString());
}

// Checks the required boxes, then the discount, and only then builds the records and books them.
// Each early return leaves the entries untouched, so the operator can correct them and save again.
bool TSaleAddFm::BaoCun()
{
    // Holds no value when the price boxes cannot be read, so prices may be used only after the
    // check below.
    const auto prices = m_prices->values();
    if (m_barcode->text().trimmed().isEmpty() || m_name->text().trimmed().isEmpty() || !prices
        || m_goodsType->currentText().trimmed().isEmpty()) {
        Messages::inform(this, SalesStock::RequiredMessage);
        return false;
    }
    if (!m_prices->discountAccepted(this))
        return false;
    // The purchase record has its own copy of barcode, name and type, and the text of 简介 goes into
    // its last field as well as into the goods. The fields are filled by position, so their order
    // must match StockIn::Purchase.
    const StockIn::Purchase purchase{m_barcode->text().trimmed(), m_name->text(), m_goodsType->currentText(),
                                     prices->listPrice, prices->unitPrice, prices->quantity, prices->discount,
                                     prices->total, m_supplier->currentText().trimmed(),
                                     m_description->toPlainText()};
    // The optional boxes are passed as empty text when nothing was entered; only barcode, name,
    // type and prices were checked above.
    const StockIn::NewGoods goods{m_barcode->text().trimmed(), m_name->text().trimmed(), m_py,
                                  m_goodsType->currentText().trimmed(), m_place->currentText().trimmed(),
                                  m_publisher->currentText().trimmed(), m_author->text().trimmed(),
                                  m_medium->currentText().trimmed(), m_description->toPlainText()};
    // Taken before the booking starts, so the goods and their purchase are passed on with one and
    // the same moment.
    const QDateTime moment = Clock::now();
    const Booking::Result<Booking::Done> stored =
        Booking::once<Booking::Done>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            // Goods and purchase go into one call under one key, so they are booked together and
            // not as two separate attempts.
            return StockIn::addGoods(db, goods, purchase, Session::operatorName(), moment, key);
        });
    if (!stored.ok()) {
        Messages::error(this, stored.failure().text);
        return false;
    }
    Messages::inform(this, stored.note().isEmpty() ? u"保存成功!"_s : stored.note());
    // Reached only after a stored save. Without the tick the entries stay, which helps when the
    // next goods differ in just a few boxes.
    if (m_clearAfterSave->isChecked())
        InitialData();
    return true;
}
