/*
 * Runs the checks' statements on one connection and gathers what they find into one report. A
 * check hands its SQL to listRows or forEachRow, whose callback turns rows into findings. The
 * first failure is stored in the report and makes later forEachRow calls do nothing, while
 * findings gathered before it stay.
 */
#include "ShopAuditor.h"

#include "platform/Connection.h"
#include "platform/DatabaseError.h"

#include <QDateTime>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace ShopAudit {

Auditor::Auditor(const QSqlDatabase &db)
    : m_db(db)
    , m_embedded(Connection::engineOf(db) == Connection::Engine::Embedded)
{
}

void Auditor::add(Kind kind, const QString &table, const QString &row, const QString &text)
{
    m_report.findings.append({kind, table, row, text});
}

void Auditor::addMoreNote(Kind kind, const QString &table)
{
    add(kind, table, {}, u"同类问题超过 %1 处，以上只列出前 %1 处"_s.arg(MaxRowsPerCheck));
}

void Auditor::forEachRow(const QString &sql, const QVariantList &values,
                         const std::function<void(const QSqlQuery &)> &onRow)
{
    if (!ran())
        return;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (!q.exec()) {
        m_report.failure = DatabaseError::describe(q.lastError());
        return;
    }
    while (q.next())
        onRow(q);
    // next() also returns false when a fetch fails, so without this a list cut short would pass as
    // complete.
    if (q.lastError().isValid())
        m_report.failure = DatabaseError::describe(q.lastError());
}

void Auditor::listRows(Kind kind, const QString &table, const QString &sql,
                       const std::function<Listed(const QSqlQuery &)> &describe)
{
    int listed = 0;
    // One row past the limit is fetched only to learn that there are more: with 1000, row 1001
    // becomes the closing note and is not described. The statement must bring no limit of its own.
    forEachRow(sql + u" limit "_s + QString::number(MaxRowsPerCheck + 1), {}, [&](const QSqlQuery &q) {
        if (++listed > MaxRowsPerCheck) {
            addMoreNote(kind, table);
            return;
        }
        const Listed found = describe(q);
        add(kind, table, found.row, found.text);
    });
}

QString Auditor::momentText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    return value.toString();
}

QString Auditor::goodsRow(const QVariant &goodsId, const QVariant &barcode)
{
    return u"商品id %1（条形码 %2）"_s.arg(goodsId.toString(), barcode.toString());
}

} // namespace ShopAudit
