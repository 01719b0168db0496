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

QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

void setSource(std::function<QDateTime()> fn)
{
    source() = std::move(fn);
}

} // namespace Clock
