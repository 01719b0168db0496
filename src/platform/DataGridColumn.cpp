/*
 * Turns a stored value into the text a grid shows, by the column's kind; null returns empty before
 * any conversion, so a missing amount does not read as zero.
 */
#include "DataGridColumn.h"

#include "Money.h"
#include "NumberText.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

QString DataGridColumn::displayText(const QVariant &value) const
{
    if (value.isNull())
        return {};
    switch (kind) {
    case Kind::Text: return value.toString();
    case Kind::Number: return NumberText::plain(value);
    case Kind::Money: return Money::fromStored(value).toString();
    case Kind::Date: return value.toDateTime().date().toString(u"yyyy-MM-dd"_s);
    case Kind::DateTime: return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }
    return {};
}
