#include "MemberLists.h"

#include "core/Session.h"
#include "platform/Messages.h"

#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace MemberLists {

namespace {

QStringList names(const QString &select)
{
    QStringList out;
    QSqlQuery q(Session::db());
    q.prepare(select);
    if (!q.exec())
        Messages::databaseError(nullptr, q.lastError());
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

} // namespace

// In table order, as the type editor lists them: every column is read, so that the rows come from the
// table itself and not sorted from the index over the names; the walk-in type is left out here.
QStringList memberTypes()
{
    QStringList types = names(u"select 名称, 可借数量, 折扣, 开户费 from 会员类型"_s);
    types.removeAll(u"散客"_s);
    return types;
}

int memberTypeCount()
{
    QSqlQuery q(Session::db());
    q.prepare(u"select count(*) from 会员类型"_s);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

QStringList departments()
{
    return names(u"select 名称 from 单位部门"_s);
}

QLabel *requiredLabel(const QString &text)
{
    auto *label = new QLabel(text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace MemberLists
