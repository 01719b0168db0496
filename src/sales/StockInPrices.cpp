/*
 * Keeps the price boxes consistent through signals. Typing in either price recomputes the factor,
 * and typing a factor recomputes the purchase price; any change of purchase price or quantity,
 * typed or set by code, recomputes the total. The handlers work on the boxes' text and keep no
 * values of their own. Before saving, discountAccepted checks the factor and values() reads the
 * boxes as numbers.
 */
#include "StockInPrices.h"

#include "platform/Messages.h"
#include "platform/NumberEdit.h"
#include "sales/SalesStock.h"

using namespace Qt::StringLiterals;

namespace {

NumberEdit *numberBox(NumberEdit::Kind kind, const QString &column, QWidget *owner)
{
    auto *box = new NumberEdit(kind, owner);
    box->setObjectName(column);
    return box;
}

QString textOf(const std::optional<Money> &amount)
{
    return amount ? amount->toString() : QString();
}

// Gives nothing for empty text, for text that is no whole number and for one beyond the qint64
// range.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

StockInPrices::StockInPrices(QWidget *owner)
    : QObject(owner)
    , m_listPrice(numberBox(NumberEdit::Kind::Decimal, u"定价"_s, owner))
    , m_unitPrice(numberBox(NumberEdit::Kind::Decimal, u"进货单价"_s, owner))
    , m_quantity(numberBox(NumberEdit::Kind::Whole, u"进货数量"_s, owner))
    , m_discount(numberBox(NumberEdit::Kind::Decimal, u"折扣"_s, owner))
    , m_total(new QLineEdit(owner))
{
    m_total->setObjectName(u"总金额"_s);
    m_total->setReadOnly(true);
    // textEdited fires only for the operator's typing, not for setText, so the price and factor
    // handlers can fill each other's boxes without calling each other in a circle.
    connect(m_listPrice, &QLineEdit::textEdited, this, &StockInPrices::pricesTyped);
    connect(m_unitPrice, &QLineEdit::textEdited, this, &StockInPrices::pricesTyped);
    connect(m_discount, &QLineEdit::textEdited, this, &StockInPrices::discountTyped);
    // textChanged also fires for setText, so the total follows a purchase price that was computed
    // from a factor.
    connect(m_unitPrice, &QLineEdit::textChanged, this, &StockInPrices::updateTotal);
    connect(m_quantity, &QLineEdit::textChanged, this, &StockInPrices::updateTotal);
}

void StockInPrices::clear()
{
    for (QLineEdit *box : {static_cast<QLineEdit *>(m_listPrice), static_cast<QLineEdit *>(m_unitPrice),
                           static_cast<QLineEdit *>(m_discount), m_total})
        box->clear();
    // The purchase price is already empty here, so the updateTotal this may start returns early
    // and the total stays empty.
    m_quantity->setText(u"1"_s);
}

// A list price of 0 gives no factor: the box is then left empty.
void StockInPrices::pricesTyped()
{
    if (m_listPrice->text().isEmpty() || m_unitPrice->text().isEmpty())
        return;
    const auto list = m_listPrice->money();
    const auto unit = m_unitPrice->money();
    // A list price of 100 and a purchase price of 85 give 0.85. If either text is no amount, the
    // factor is emptied rather than left outdated.
    m_discount->setText(list && unit ? textOf(unit->dividedBy(*list)) : QString());
}

// A factor that is no number of at most four decimals changes nothing here; saving refuses it.
void StockInPrices::discountTyped()
{
    if (m_discount->text().isEmpty() || m_listPrice->text().isEmpty())
        return;
    const auto list = m_listPrice->money();
    const auto factor = m_discount->money();
    // A list price of 100 and a factor of 0.85 set the purchase price to 85, which in turn updates
    // the total.
    if (factor)
        m_unitPrice->setText(list ? textOf(list->times(factor->toDouble())) : QString());
}

void StockInPrices::updateTotal()
{
    // With either box empty the total keeps its last text; a purchase price of 85 and a quantity
    // of 3 give 255.
    if (m_unitPrice->text().isEmpty() || m_quantity->text().isEmpty())
        return;
    const auto unit = m_unitPrice->money();
    const auto count = wholeNumber(m_quantity->text());
    m_total->setText(unit && count ? textOf(unit->times(std::int64_t(*count))) : QString());
}

bool StockInPrices::discountAccepted(QWidget *window) const
{
    // Spaces alone count as empty here.
    if (m_discount->text().trimmed().isEmpty() || m_discount->money())
        return true;
    Messages::inform(window, SalesStock::FactorRefusedText);
    m_discount->setFocus();
    m_discount->selectAll();
    return false;
}

std::optional<StockInPrices::Values> StockInPrices::values() const
{
    const auto list = m_listPrice->money();
    const auto unit = m_unitPrice->money();
    const auto count = wholeNumber(m_quantity->text());
    if (!list || !unit || !count)
        return std::nullopt;
    // The total is reckoned afresh from price and quantity, not read from its box; if it can't be
    // formed, no values are returned at all.
    const auto total = unit->times(std::int64_t(*count));
    if (!total)
        return std::nullopt;
    Values v{*list, *unit, *count, std::nullopt, *total};
    // An empty factor and an unreadable one both leave discount unset, so only discountAccepted
    // tells them apart.
    if (const auto factor = m_discount->money())
        v.discount = factor->toDouble();
    return v;
}
