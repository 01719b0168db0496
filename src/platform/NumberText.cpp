/*
 * Turns numbers into text without an exponent; database values that are not floating point keep
 * their own text form.
 */
#include "NumberText.h"

#include <QLocale>

namespace NumberText {

QString plain(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString plain(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return plain(value.toDouble());
    return value.toString();
}

} // namespace NumberText
