#pragma once

#include "core/ShopAudit.h"
#include "platform/Money.h"

#include <QSqlQuery>
#include <functional>

namespace ShopAudit {

// What the checks share while they run: the connection, the findings so far and the first failure,
// after which the remaining checks are not run.
class Auditor
{
public:
    explicit Auditor(const QSqlDatabase &db);

    bool isEmbedded() const { return m_embedded; }
    bool ran() const { return m_report.ran(); }
    const Report &report() const { return m_report; }

    void add(Kind kind, const QString &table, const QString &row, const QString &text);
    // The finding that closes a check's list when it found more than it lists.
    void addMoreNote(Kind kind, const QString &table);
    // Runs the statement with the values bound and hands each row to onRow; on failure the report says why.
    void forEachRow(const QString &sql, const QVariantList &values, const std::function<void(const QSqlQuery &)> &onRow);
    // The row to look at and what is wrong with it.
    struct Listed
    {
        QString row;
        QString text;
    };
    // For a check whose statement gives the rows it found: a finding for each of the first
    // MaxRowsPerCheck rows, then one that says there are more.
    void listRows(Kind kind, const QString &table, const QString &sql,
                  const std::function<Listed(const QSqlQuery &)> &describe);

    // A moment as the lists show it, whether the engine gives a moment or the text it stored.
    static QString momentText(const QVariant &value);
    // How a goods row is named: several rows may share a barcode, 商品id tells them apart.
    static QString goodsRow(const QVariant &goodsId, const QVariant &barcode);

private:
    QSqlDatabase m_db;
    bool m_embedded = false;
    Report m_report;
};

// Lists the rows of every table that hold something other than a number where a number belongs (an
// amount, a quantity, an order number).
void auditNumbers(Auditor &a);

void auditStock(Auditor &a);

} // namespace ShopAudit
