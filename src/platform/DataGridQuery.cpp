/*
 * Builds each statement from the same wrapped base query, adding filters, order and limits as the
 * caller's purpose needs. Placeholders are positional, so values are appended in the order their
 * question marks stand in the text: the base's, then the filters', then limit and offset. The
 * ordering is shared too, so that pages, keys and full walks agree on which row comes where.
 */
#include "DataGridQuery.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

DataGridQuery::DataGridQuery(SqlStatement base, bool server)
    : m_base(std::move(base)), m_server(server)
{
}

QString DataGridQuery::quotedField(const QString &field)
{
    static const QRegularExpression plain(u"^[\\p{L}_][\\p{L}\\p{N}_]*$"_s);
    if (plain.match(field).hasMatch())
        return field;
    QString inner = field;
    // A quote inside the name is doubled: a"b becomes "a""b".
    return u'"' + inner.replace(u'"', u"\"\""_s) + u'"';
}

// select <what> from (<base>) as g where <filters>, the base's values first.
SqlStatement DataGridQuery::select(const QString &what, const QString &except) const
{
    SqlStatement s{u"select "_s + what + u" from ("_s + m_base.text + u") as g"_s, m_base.values};
    QStringList conditions;
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        if (it.key() == except)
            continue;
        // In SQL a comparison with null is never true, so a null filter needs its own test and
        // binds no value.
        if (it.value().isNull()) {
            conditions.append(quotedField(it.key()) + u" is null"_s);
        } else {
            conditions.append(quotedField(it.key()) + u" = ?"_s);
            s.values.append(it.value());
        }
    }
    if (!conditions.isEmpty())
        s.text += u" where "_s + conditions.join(u" and "_s);
    return s;
}

QString DataGridQuery::ordered(const QString &field, Qt::SortOrder order) const
{
    const QString name = quotedField(field);
    // Descending is the exact mirror of ascending, nulls included; pageFromEnd() relies on that to
    // meet the same rows from the other end.
    if (order == Qt::DescendingOrder)
        return name + (m_server ? u" desc nulls last"_s : u" desc"_s);
    return name + (m_server ? u" nulls first"_s : QString());
}

QString DataGridQuery::orderBy(bool backwards) const
{
    const auto turned = [backwards](Qt::SortOrder order) {
        // Flips the order only when walking backwards: ascending becomes descending and the
        // reverse.
        return backwards == (order == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    QStringList terms;
    if (m_sort)
        terms.append(ordered(m_sort->field, turned(m_sort->order)));
    // The embedded engine returns an unsorted query's rows in the same order every time, and
    // ordering them by the key could keep it from using the base query's index.
    const bool keyOrder = m_sort ? m_sort->field != m_keyField : m_server;
    // Without the key, rows of equal sort value could change places between two statements, and
    // pages would repeat or miss some. It runs ascending whatever the sort order and turns only
    // with backwards: a descending sort on name with key id ends in "id", read backwards in "id
    // desc".
    if (!m_keyField.isEmpty() && keyOrder)
        terms.append(quotedField(m_keyField) + (backwards ? u" desc"_s : QString()));
    return terms.isEmpty() ? QString() : u" order by "_s + terms.join(u", "_s);
}

SqlStatement DataGridQuery::page(int offset, int limit) const
{
    SqlStatement s = select(u"*"_s);
    s.text += orderBy() + u" limit ? offset ?"_s;
    s.values << limit << offset;
    return s;
}

SqlStatement DataGridQuery::pageFromEnd(int offset, int limit) const
{
    // Rows 99600 to 99799 of 100000 are offset 200, limit 200 here, and arrive with 99799 first;
    // the caller has to turn them round.
    SqlStatement s = select(u"*"_s);
    s.text += orderBy(true) + u" limit ? offset ?"_s;
    s.values << limit << offset;
    return s;
}

SqlStatement DataGridQuery::keys() const
{
    SqlStatement s = select(quotedField(m_keyField));
    s.text += orderBy();
    return s;
}

SqlStatement DataGridQuery::unorderedKeys() const
{
    // Needs a sort to be set. The key is the first column in either form.
    const QString key = quotedField(m_keyField);
    return select(m_sort->field == m_keyField ? key : key + u", "_s + quotedField(m_sort->field));
}

// Filters need not apply: the keys were read through them.
SqlStatement DataGridQuery::rowsWithKeys(const QVariantList &keys) const
{
    SqlStatement s{u"select * from ("_s + m_base.text + u") as g where "_s + quotedField(m_keyField) + u" in ("_s,
                   m_base.values};
    // One placeholder per key, so three keys give (?, ?, ?).
    for (qsizetype i = 0; i < keys.size(); ++i)
        s.text += i == 0 ? u"?"_s : u", ?"_s;
    s.text += u')';
    s.values += keys;
    return s;
}

SqlStatement DataGridQuery::rows() const
{
    SqlStatement s = select(u"*"_s);
    s.text += orderBy();
    return s;
}

SqlStatement DataGridQuery::fields() const
{
    SqlStatement s = select(u"*"_s);
    s.text += u" limit 0"_s;
    return s;
}

SqlStatement DataGridQuery::summary() const
{
    // The row count comes first even when the footer has a count of its own, so footer cell i is
    // column i + 1.
    QString what = u"count(*)"_s;
    for (const FooterCell &cell : m_footer)
        what += cell.aggregate == Aggregate::Count ? u", count(*)"_s : u", sum("_s + quotedField(cell.field) + u')';
    return select(what);
}

SqlStatement DataGridQuery::distinctValues(const QString &field, int limit) const
{
    const QString name = quotedField(field);
    // The field's own filter is left out, so the list still offers values other than the one
    // chosen.
    SqlStatement s = select(u"distinct "_s + name, field);
    s.text += u" order by "_s + ordered(field, Qt::AscendingOrder) + u" limit ?"_s;
    s.values << limit;
    return s;
}
