/*
 * Reads the shop's slip settings and lays a finished booking out as the lines of a receipt, from
 * the shop's heading down to its footer. slip() works from its arguments alone, so the desk reads
 * the balance with cardBalance() after booking and passes it in the Content. Texts the shop has
 * not set leave their line out.
 */
#include "Receipt.h"

#include "platform/IniFile.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace Receipt {

namespace {

using Line = ReceiptSlip::Line;

const QString Section = u"receipt"_s;

// Letter case and outer blanks do not matter, so " Ask " is ask. A missing or misspelt value falls
// through to Never, and nothing is printed unasked.
When whenOf(const QString &text)
{
    const QString key = text.trimmed().toLower();
    if (key == u"always"_s)
        return When::Always;
    if (key == u"ask"_s)
        return When::Ask;
    return When::Never;
}

// The shop's texts are "0" until the shop sets them.
bool isSet(const QString &text) { return !text.trimmed().isEmpty() && text.trimmed() != u"0"_s; }

// The test looks at the text without its label; otherwise an unset address would print as a bare
// label.
void addText(QList<Line> &lines, const QString &label, const QString &text)
{
    if (isSet(text))
        lines.append({Line::Kind::Text, label + text, {}});
}

void addItems(QList<Line> &lines, const QList<Item> &items)
{
    for (const Item &item : items)
        lines.append({Line::Kind::Amount, item.text, item.amount.toString()});
}

// The walk-in customer has 散客 as both number and name, and this prints it once instead of twice.
QString customerOf(const Content &content)
{
    if (content.cardNumber == content.memberName)
        return content.cardNumber;
    return content.cardNumber + u' ' + content.memberName;
}

} // namespace

Settings settings(const IniFile &ini)
{
    // toInt() gives 0 for an empty or unreadable width, so whatever is not exactly the narrow
    // width counts as the wide roll.
    return {ini.value(Section, u"printer"_s).trimmed(),
            ini.value(Section, u"width"_s).trimmed().toInt() == ReceiptSlip::NarrowRollMm ? ReceiptSlip::NarrowRollMm
                                                                                        : ReceiptSlip::WideRollMm,
            whenOf(ini.value(Section, u"print"_s)), ini.value(Section, u"footer"_s).trimmed()};
}

Settings current()
{
    return settings(Session::settings());
}

std::optional<Money> cardBalance(const QSqlDatabase &db, const QString &cardNumber)
{
    QSqlQuery q(db);
    // The number is compared exactly, letter case included, so it must be the stored spelling that
    // MemberCard::find() returns.
    q.prepare(u"select 卡内金额 from 会员库 where 会员卡号 = ?"_s);
    q.addBindValue(cardNumber);
    if (cardNumber == u"散客"_s || !q.exec() || !q.next())
        return std::nullopt;
    return Money::fromStored(q.value(0));
}

ReceiptSlip slip(const Content &content, const Session::ShopTexts &shop, const Settings &settings)
{
    QList<Line> lines;
    if (isSet(shop.softName))
        lines.append({Line::Kind::Heading, shop.softName.trimmed(), {}});
    addText(lines, u"地址: "_s, shop.addr);
    addText(lines, u"电话: "_s, shop.tel);
    lines.append({Line::Kind::Rule, {}, {}});
    // The order number joins the title's line; without one its label goes too.
    lines.append({Line::Kind::Text, content.title + (content.orderNumber.isEmpty() ? QString() : u"  单号: "_s + content.orderNumber), {}});
    lines.append({Line::Kind::Text, u"日期: "_s + content.moment.toString(u"yyyy-MM-dd hh:mm:ss"_s), {}});
    lines.append({Line::Kind::Text, u"操作员: "_s + content.operatorName, {}});
    lines.append({Line::Kind::Text, u"顾客: "_s + customerOf(content), {}});
    lines.append({Line::Kind::Rule, {}, {}});
    addItems(lines, content.items);
    lines.append({Line::Kind::Rule, {}, {}});
    addItems(lines, content.totals);
    addText(lines, u"支付方式: "_s, content.payment);
    // The test is whether a balance was given, not its amount: a card emptied by this booking
    // still prints its zero.
    if (content.balanceAfter)
        lines.append({Line::Kind::Amount, u"卡内余额"_s, content.balanceAfter->toString()});
    // The rule is added together with the footer, so a slip without a footer does not end in a
    // stray line.
    if (isSet(settings.footer)) {
        lines.append({Line::Kind::Rule, {}, {}});
        lines.append({Line::Kind::Text, settings.footer, {}});
    }
    return ReceiptSlip(lines, settings.rollWidthMm);
}

} // namespace Receipt
