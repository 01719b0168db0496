/*
 * Reads the time from the source set by setSource(), or from the system clock while that is empty,
 * and cuts it to whole local seconds.
 */
#include "Clock.h"

namespace Clock {

namespace {

std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> fn;
    return fn;
}

} // namespace

QDateTime now()
{
    return wholeSeconds(source() ? source()() : QDateTime::currentDateTime());
}

QDateTime wholeSeconds(const QDateTime &moment)
{
    if (!moment.isValid())
        return moment;
    const QDateTime local = moment.toLocalTime();
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()));
}

QVariant boundValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QDateTime || value.isNull())
        return value;
    return wholeSeconds(value.toDateTime());
}

QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

qint64 secondsOnTheFace(const QDateTime &from, const QDateTime &to)
{
    // Labelling both faces as UTC removes the zone's offset: midnight to midnight gives 86400 even
    // on a day when only 82800 seconds pass.
    const auto face = [](const QDateTime &moment) { return QDateTime(moment.date(), moment.time(), Qt::UTC); };
    return face(from).secsTo(face(to));
}

void setSource(std::function<QDateTime()> fn)
{
    source() = std::move(fn);
}

} // namespace Clock
