/*
 * Lets the operator change one goods row of the sales stock and stores it only while the row still
 * holds the values that were read. m_row is the shared state: it fills the boxes, supplies the key
 * and gives a save its expected old values. 保存 and the stock correction both pass through
 * typedValues, save and store; the correction adds a counted stock. When a save is refused with a
 * notice, rereadRow renews m_row, so the next try is measured against the row as it then stands.
 */
#include "SaleEditUt.h"

#include "bookings/GoodsEdit.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"
#include "sales/SaleStockModifyUt.h"
#include "sales/SalesStock.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Table = u"销售库"_s;
const QString Key = u"商品id"_s;
const QString Stock = u"库存"_s;

QLineEdit *textBox(const QString &column, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(column);
    return box;
}

// A NULL price gives an empty box, not a zero, and typedValues turns an empty box back into NULL,
// so saving a row without a price leaves it without one.
QString moneyText(const QVariant &stored)
{
    return stored.isNull() ? QString() : Money::fromStored(stored).toString();
}

} // namespace

TSaleEditFm::TSaleEditFm(QWidget *parent, const QSqlRecord &row)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_row(row)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // The name lists go in before showRow sets the texts: a QComboBox that receives its first
    // items can make one of them current, which would overwrite the text shown.
    SalesStock::fillNames(m_publisher, u"出版社"_s);
    SalesStock::fillNames(m_medium, u"介质"_s);
    SalesStock::fillNames(m_goodsType, u"商品类型"_s);
    SalesStock::fillNames(m_place, u"存放位置"_s);
    showRow();
}

void TSaleEditFm::buildUi()
{
    setWindowTitle(u"编辑"_s);
    auto *saveButton = new QPushButton(u"保存"_s, this);
    auto *closeButton = new QPushButton(u"关闭"_s, this);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (BaoCun())
            accept();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildBoxes());
    layout->addLayout(buttons);
    resize(460, 480);
    WindowKeys::apply(this, {.main = saveButton, .cancel = closeButton});
}

QLayout *TSaleEditFm::buildBoxes()
{
    m_barcode = textBox(u"条形码"_s, this);
    m_name = textBox(u"商品名称"_s, this);
    m_py = textBox(u"py"_s, this);
    m_py->setEnabled(false);
    m_goodsType = SalesStock::nameBox(u"商品类型"_s, this);
    m_listPrice = new NumberEdit(NumberEdit::Kind::Decimal, this);
    m_listPrice->setObjectName(u"定价"_s);
    m_place = SalesStock::nameBox(u"存放位置"_s, this);
    m_publisher = SalesStock::nameBox(u"出版社"_s, this);
    m_author = textBox(u"作者"_s, this);
    m_medium = SalesStock::nameBox(u"介质"_s, this);
    // Disabled because typedValues leaves the stock out; a new count reaches the row through
    // modifyStock.
    m_stock = textBox(Stock, this);
    m_stock->setEnabled(false);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(u"简介"_s);
    m_description->setTabChangesFocus(true);

    auto *modifyStock = new QPushButton(u"修改库存"_s, this);
    connect(modifyStock, &QPushButton::clicked, this, &TSaleEditFm::modifyStock);
    auto *stockRow = new QHBoxLayout;
    stockRow->addWidget(m_stock, 1);
    stockRow->addWidget(modifyStock);

    auto *form = new QFormLayout;
    form->addRow(u"条形码"_s, m_barcode);
    form->addRow(u"商品名称"_s, m_name);
    form->addRow(u"拼音"_s, m_py);
    form->addRow(u"商品类型"_s, m_goodsType);
    form->addRow(u"定价"_s, m_listPrice);
    form->addRow(u"存放位置"_s, m_place);
    form->addRow(u"出版社"_s, m_publisher);
    form->addRow(u"作者"_s, m_author);
    form->addRow(u"介质"_s, m_medium);
    form->addRow(u"库存"_s, stockRow);
    form->addRow(u"简介"_s, m_description);
    return form;
}

// Puts the row as read into the boxes, dropping whatever was typed.
void TSaleEditFm::showRow()
{
    const auto text = [this](const QString &column) { return m_row.value(column).toString(); };
    m_barcode->setText(text(u"条形码"_s));
    m_name->setText(text(u"商品名称"_s));
    m_py->setText(text(u"py"_s));
    m_goodsType->setEditText(text(u"商品类型"_s));
    m_listPrice->setText(moneyText(m_row.value(u"定价"_s)));
    m_place->setEditText(text(u"存放位置"_s));
    m_publisher->setEditText(text(u"出版社"_s));
    m_author->setText(text(u"作者"_s));
    m_medium->setEditText(text(u"介质"_s));
    m_stock->setText(text(Stock));
    m_description->setPlainText(text(u"简介"_s));
}

// The values to store; nothing when the price is no amount.
std::optional<CheckedSave::Values> TSaleEditFm::typedValues() const
{
    // An empty box gives a NULL of integer type, "12.5" gives that amount, and a text with two
    // points such as "1.2.3" ends the method without values.
    QVariant listPrice(QMetaType::fromType<qlonglong>());
    if (!m_listPrice->text().isEmpty()) {
        const auto price = m_listPrice->money();
        if (!price)
            return std::nullopt;
        listPrice = price->toVariant();
    }
    return CheckedSave::Values{
        {u"条形码"_s, m_barcode->text().trimmed()},
        {u"商品名称"_s, m_name->text().trimmed()},
        {u"商品类型"_s, m_goodsType->currentText().trimmed()},
        {u"定价"_s, listPrice},
        {u"存放位置"_s, m_place->currentText().trimmed()},
        {u"出版社"_s, m_publisher->currentText().trimmed()},
        {u"作者"_s, m_author->text().trimmed()},
        {u"介质"_s, m_medium->currentText().trimmed()},
        {u"简介"_s, m_description->toPlainText()},
    };
}

bool TSaleEditFm::BaoCun()
{
    return save(std::nullopt);
}

void TSaleEditFm::modifyStock()
{
    if (!Session::can(u"销售库库存修改"_s)) {
        Messages::inform(this, u"没有权限!"_s);
        return;
    }
    // 确定 in the correction window calls back into save while these boxes still hold the typed
    // texts, so the count and the other changes are stored together.
    const int result = Modal::open<TSaleStockModifyFm>(this, m_row.value(Stock),
                                                       [this](qint64 stock) { return save(stock); });
    // After a stored correction m_row is still the old row, so it is read anew before showRow
    // copies it into the boxes. After a cancel the boxes go back to m_row, and texts typed but not
    // saved are dropped.
    if (result == QDialog::Accepted)
        rereadRow();
    showRow();
}

// Stores the typed values (and a counted stock) while the row still holds what was read. A row the
// database refuses keeps the window as it is; the correction's own save reports the reason.
bool TSaleEditFm::save(std::optional<qint64> stock)
{
    auto changed = typedValues();
    if (!changed)
        return false;
    // The old values are collected by walking the new ones, so a column added to typedValues is
    // compared as well. The key stands only here, since it finds the row and is not changed.
    CheckedSave::Values read = {{Key, m_row.value(Key)}};
    for (const auto &[column, value] : *changed)
        read.append({column, m_row.value(column)});
    // Without a count the stock is in neither list, so a stock changed elsewhere does not stand in
    // the way of a text change. With one, the old stock is expected too: read 5 and counted 8, the
    // save looks for 5 and writes 8.
    if (stock) {
        changed->append({Stock, *stock});
        read.append({Stock, m_row.value(Stock)});
    }
    return store(read, *changed, stock.has_value());
}

bool TSaleEditFm::store(const CheckedSave::Values &read, const CheckedSave::Values &changed, bool logStock)
{
    // The barcode is handed over only with a counted stock; an empty optional marks a plain save.
    const std::optional<QString> counted = logStock ? std::optional(m_barcode->text().trimmed()) : std::nullopt;
    const auto saved = GoodsEdit::saveSalesGoods(Session::db(), read, changed, counted,
                                                 Session::operatorName(), Clock::now());
    if (saved.ok())
        return true;
    // A notice leads to a fresh read, so pressing the button again compares with the row as it is
    // now stored, not with the values that were just refused.
    if (Booking::isNotice(saved.failure())) {
        Messages::inform(this, saved.failure().text);
        rereadRow();
    } else if (logStock) {
        Messages::error(this, saved.failure().text);
    }
    return false;
}

// Takes the row as it is stored now as the one the next save expects; the typed texts stay, only the
// boxes nobody types into (search code, stock) show the stored values.
void TSaleEditFm::rereadRow()
{
    // If the row cannot be fetched, m_row and the boxes stay as they were.
    const auto stored = CheckedSave::fetch(Session::db(), Table, Key, m_row.value(Key));
    if (!stored)
        return;
    m_row = *stored;
    m_py->setText(m_row.value(u"py"_s).toString());
    m_stock->setText(m_row.value(Stock).toString());
}
