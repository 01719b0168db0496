/*
 * Runs a chosen set of fixed delete statements in one transaction and collects a message for each.
 * The caption is the key that ties a choice to its statement. The walk follows the fixed list and
 * not the choice, so a caption given twice runs once and an unknown one is passed over.
 */
#include "CleanUpBooking.h"

#include "platform/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace CleanUpBooking {

const QList<Deletion> &deletions()
{
    // Two captions may share a statement, as 清空收入记录 and 收入记录 do; with both chosen, the second run
    // finds the table empty and still adds its message.
    static const QList<Deletion> list = {
        {u"清空出租库"_s, u"delete from 出租库"_s, u"删除出租库数据完毕!"_s},
        {u"清空销售库"_s, u"delete from 销售库"_s, u"删除销售库数据完毕!"_s},
        {u"清空会员库"_s, u"delete from 会员库"_s, u"删除会员数据完毕!"_s},
        {u"删除全部出租记录"_s, u"delete from 出租记录"_s, u"删除出租记录数据完毕!"_s},
        {u"清空收入记录"_s, u"delete from 收入记录"_s, u"删除收入记录数据完毕!"_s},
        {u"删除已还出租记录"_s, u"delete from 出租记录 where 已还 = '是'"_s, u"删除已还出租记录数据完毕!"_s},
        {u"销售记录"_s, u"delete from 销售记录"_s, u"删除销售记录数据完毕!"_s},
        {u"进货记录"_s, u"delete from 进货记录"_s, u"删除进货记录数据完毕!"_s},
        {u"收入记录"_s, u"delete from 收入记录"_s, u"删除收入记录数据完毕!"_s},
        {u"支出记录"_s, u"delete from 支出记录"_s, u"删除支出记录数据完毕!"_s},
        {u"退货记录"_s, u"delete from 退货记录"_s, u"删除退货记录数据完毕!"_s},
    };
    return list;
}

Booking::Result<QStringList> deleteChosen(const QSqlDatabase &db, const QStringList &captions)
{
    // Made before the transaction, so that it is let go only after the rollback.
    QSqlQuery q(db);
    Transaction transaction(db);
    if (!transaction.isOpen())
        return Booking::fromTransaction(transaction);
    QStringList messages;
    for (const Deletion &deletion : deletions()) {
        if (!captions.contains(deletion.caption))
            continue;
        // The messages gathered so far are dropped with the rollback.
        if (!q.exec(deletion.statement))
            return Booking::fromDatabase(q.lastError());
        messages.append(deletion.message);
    }
    if (!transaction.commit())
        return Booking::fromTransaction(transaction);
    return messages;
}

} // namespace CleanUpBooking
