#include "DataGridColumn.h"

#include "Money.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

QString numberText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

} // namespace

QString DataGridColumn::displayText(const QVariant &value) const
{
    if (value.isNull())
        return {};
    switch (kind) {
    case Kind::Text: return value.toString();
    case Kind::Number: return numberText(value);
    case Kind::Money: return Money::fromStored(value).toString();
    case Kind::Date: return value.toDateTime().date().toString(u"yyyy-MM-dd"_s);
    case Kind::DateTime: return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }
    return {};
}
