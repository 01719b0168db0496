/*
 * Books a further purchase of goods that are already in the sales stock. The goods record passed
 * in is copied, shown in disabled boxes and used again on saving, where its 商品id tells the booking
 * which goods to restock. StockInPrices owns the price boxes and their values, while this window
 * only places them in its two groups. Setup runs in a fixed order: build the boxes, empty them,
 * then fill them from the record. A stored purchase closes the window, and a refusal leaves it
 * open with its entries.
 */
#include "PurchaseUt.h"

#include "bookings/StockIn.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"
#include "sales/SalesStock.h"
#include "sales/StockInPrices.h"

#include <QComboBox>
#include <QFormLayout>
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

// The box is disabled and not just read-only, so it also takes no focus. Its text can still be set
// from code, which FindKey relies on.
QLineEdit *shownBox(const QString &column, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(column);
    box->setEnabled(false);
    return box;
}

} // namespace

TPurchaseFm::TPurchaseFm(QWidget *parent, const QSqlRecord &goods)
    : QDialog(parent)
    , m_goods(goods)
{
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // Must come before FindKey, because it empties the same boxes that FindKey fills, the note and
    // the list price among them.
    InitialData();
    SalesStock::fillNames(m_supplier, u"供应商"_s);
    // Set after the names are filled in, so 无 stands whatever name the filling leaves in the box.
    m_supplier->setEditText(u"无"_s);
    FindKey();
}

void TPurchaseFm::buildUi()
{
    setWindowTitle(u"商品进货-销售库"_s);
    // Made before the two groups, because both builders take their price boxes from it.
    m_prices = new StockInPrices(this);
    auto *okButton = new QPushButton(u"确定"_s, this);
    auto *exitButton = new QPushButton(u"退出"_s, this);
    // The window closes only when QueDing returns true, so after a refusal the operator can
    // correct the entries and press 确定 again.
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (QueDing())
            accept();
    });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(exitButton);

    auto *goods = new QGroupBox(this);
    goods->setLayout(buildGoodsGroup());
    auto *purchase = new QGroupBox(this);
    purchase->setLayout(buildPurchaseGroup());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(goods);
    layout->addWidget(purchase);
    layout->addLayout(buttons);
    resize(520, 460);
    // The price boxes are made first, so the order of the boxes is given.
    WindowKeys::apply(this, {.main = okButton,
                             .cancel = exitButton,
                             .boxes = {m_supplier, m_prices->unitPrice(), m_prices->quantity(), m_prices->discount()}});
}

QLayout *TPurchaseFm::buildGoodsGroup()
{
    m_barcode = shownBox(u"条形码"_s, this);
    m_place = shownBox(u"存放位置"_s, this);
    m_name = shownBox(u"商品名称"_s, this);
    m_goodsType = shownBox(u"商品类型"_s, this);
    m_medium = shownBox(u"介质"_s, this);
    // The list price belongs to the goods and is only shown here; the other price boxes stay open
    // for this purchase.
    m_prices->listPrice()->setEnabled(false);
    auto *grid = new QGridLayout;
    const QList<std::pair<QString, QWidget *>> boxes = {
        {u"条形码"_s, m_barcode}, {u"存放位置"_s, m_place}, {u"商品名称"_s, m_name},
        {u"商品类型"_s, m_goodsType}, {u"介质"_s, m_medium}, {u"定价"_s, m_prices->listPrice()}};
    for (int i = 0; i < boxes.size(); ++i) {
        // Two pairs of label and box per row: box 3, 商品类型, goes to row 1 with its label in column
        // 2 and its box in column 3.
        grid->addWidget(new QLabel(boxes[i].first, this), i / 2, (i % 2) * 2);
        grid->addWidget(boxes[i].second, i / 2, (i % 2) * 2 + 1);
    }
    return grid;
}

QLayout *TPurchaseFm::buildPurchaseGroup()
{
    m_supplier = SalesStock::nameBox(u"供应商"_s, this);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"说明"_s);
    // Without this, Tab would type a tab character into the note and the keyboard could not leave
    // it that way.
    m_note->setTabChangesFocus(true);
    auto *form = new QFormLayout;
    form->addRow(u"供应商"_s, m_supplier);
    form->addRow(SalesStock::requiredLabel(u"进货单价"_s, this), m_prices->unitPrice());
    form->addRow(SalesStock::requiredLabel(u"进货数量"_s, this), m_prices->quantity());
    form->addRow(u"折扣"_s, m_prices->discount());
    form->addRow(u"总金额"_s, m_prices->total());
    form->addRow(u"说明"_s, m_note);
    return form;
}

void TPurchaseFm::InitialData()
{
    for (QLineEdit *box : {m_barcode, m_place, m_name, m_goodsType, m_medium})
        box->clear();
    m_note->clear();
    m_prices->clear();
}

void TPurchaseFm::FindKey()
{
    m_barcode->setText(m_goods.value(u"条形码"_s).toString());
    m_name->setText(m_goods.value(u"商品名称"_s).toString());
    m_goodsType->setText(m_goods.value(u"商品类型"_s).toString());
    const QVariant listPrice = m_goods.value(u"定价"_s);
    // A null price leaves the box empty, so goods without a price are not shown as costing
    // nothing.
    m_prices->listPrice()->setText(listPrice.isNull() ? QString() : Money::fromStored(listPrice).toString());
    m_place->setText(m_goods.value(u"存放位置"_s).toString());
    m_medium->setText(m_goods.value(u"介质"_s).toString());
    m_note->setPlainText(m_goods.value(u"简介"_s).toString());
}

bool TPurchaseFm::QueDing()
{
    // No value comes back when the price boxes cannot be read as a purchase. The check below must
    // stay ahead of each use of prices.
    const auto prices = m_prices->values();
    if (m_barcode->text().trimmed().isEmpty() || m_name->text().trimmed().isEmpty() || !prices
        || m_goodsType->text().trimmed().isEmpty()) {
        Messages::inform(this, SalesStock::RequiredMessage);
        return false;
    }
    if (!m_prices->discountAccepted(this))
        return false;
    // Filled by position. The first three fields are all text, so a swap among them would still
    // compile and store values in the wrong place.
    const StockIn::Purchase purchase{m_barcode->text().trimmed(), m_name->text(), m_goodsType->text(),
                                     prices->listPrice, prices->unitPrice, prices->quantity, prices->discount,
                                     prices->total, m_supplier->currentText().trimmed(), m_note->toPlainText()};
    // Read once before the booking, so the purchase keeps one moment however often the function
    // below is called.
    const QDateTime moment = Clock::now();
    const Booking::Result<Booking::Done> stored =
        Booking::once<Booking::Done>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            // The goods are identified by 商品id from the record and not by the barcode shown in the
            // box.
            return StockIn::restock(db, m_goods.value(u"商品id"_s), purchase, Session::operatorName(), moment, key);
        });
    if (!stored.ok()) {
        Messages::tellWhyNot(this, Booking::isNotice(stored.failure()), stored.failure().text);
        return false;
    }
    // A note from the booking takes the place of the usual success text, so the operator sees one
    // message and not two.
    Messages::inform(this, stored.note().isEmpty() ? u"保存成功!"_s : stored.note());
    return true;
}
