#include "DataGridModel.h"

#include <QHash>
#include <QSqlField>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxPages = 16;

int pageOf(int row)
{
    return row - row % DataGridModel::PageSize;
}

QPair<int, int> jobKey(DataGridWorker::Kind kind, int tag)
{
    return {int(kind), tag};
}

// A field's place among the query's fields (the server may give names in another case), or -1.
int indexOf(const QStringList &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

DataGridModel::DataGridModel(const QString &connectionName, QObject *parent)
    : QAbstractTableModel(parent)
    , m_pageWorker(DataGridWorker::take(connectionName))
    , m_summaryWorker(DataGridWorker::take(connectionName))
{
    connect(m_pageWorker, &DataGridWorker::answered, this, &DataGridModel::answered);
    connect(m_summaryWorker, &DataGridWorker::answered, this, &DataGridModel::answered);
}

// The summary worker goes back first: the next grid takes its page worker last, so each worker keeps
// its part, and its cache suits it.
DataGridModel::~DataGridModel()
{
    DataGridWorker::giveBack(m_summaryWorker);
    DataGridWorker::giveBack(m_pageWorker);
}

void DataGridModel::setColumns(QList<DataGridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    setFields(m_fields);
    endResetModel();
}

void DataGridModel::load(const DataGridQuery &query)
{
    restart(query, std::nullopt);
    // The count and sums wait for the first rows: they may read the whole table, which must not slow
    // down what the operator waits to see; and a list that fits in its first page needs none of it.
    m_pending.insert(jobKey(DataGridWorker::Kind::Summary, 0));
    m_summaryAfterPage = true;
}

void DataGridModel::reorder(const DataGridQuery &query)
{
    restart(query, m_count);
}

void DataGridModel::restart(const DataGridQuery &query, std::optional<qint64> count)
{
    beginResetModel();
    ++m_generation;
    m_pageWorker->dropPending();
    m_summaryWorker->dropPending();
    m_summaryAfterPage = false;
    m_query = query;
    m_cleared = false;
    m_count = count;
    m_rows = count ? int(*count) : 0;
    if (!count)
        m_footer.clear();
    m_pages.clear();
    m_requested.clear();
    m_pending.clear();
    m_keys.reset();
    m_keysWanted = {};
    endResetModel();
    requestPages(0, 0);
}

void DataGridModel::clear()
{
    beginResetModel();
    ++m_generation;
    m_pageWorker->dropPending();
    m_summaryWorker->dropPending();
    m_summaryAfterPage = false;
    m_cleared = true;
    m_keys.reset();
    m_count = 0;
    m_rows = 0;
    m_footer = QVariantList(m_query.footer().size());
    m_pages.clear();
    m_requested.clear();
    m_pending.clear();
    endResetModel();
    Q_EMIT footerChanged();
    Q_EMIT ready();
}

void DataGridModel::post(DataGridWorker::Kind kind, int tag, const SqlStatement &statement)
{
    m_pending.insert(jobKey(kind, tag));
    DataGridWorker *worker = kind == DataGridWorker::Kind::Summary ? m_summaryWorker : m_pageWorker;
    worker->post({m_generation, kind, tag, 0, Read::Forward, statement});
}

void DataGridModel::postKeys()
{
    DataGridWorker::Job job{m_generation, DataGridWorker::Kind::Keys, 0, int(m_count.value_or(0)), Read::Forward,
                            m_query.keys()};
    if (m_query.sortsKeysHere()) {
        job.statement = m_query.unorderedKeys();
        job.orderHere = m_query.sortOrder();
    }
    m_pending.insert(jobKey(DataGridWorker::Kind::Keys, 0));
    m_pageWorker->post(job);
}

// One job for the pages from first to last (first rows of pages): they come in one statement, as
// every statement over a sorted list costs a sort. Near its end a sorted list is read from the end
// back, so that the sort keeps few rows; far from both ends, by key: its keys are read in order
// once, then any stretch of it is a look-up of a few keys.
void DataGridModel::requestPages(int first, int last)
{
    for (int page : std::as_const(m_requested))
        m_pending.remove(jobKey(DataGridWorker::Kind::Page, page));
    m_requested.clear();
    Read read = howToRead(first);
    if (read == Read::ByKeys)
        last = qMin(last, first + (MaxPagesByKey - 1) * PageSize);
    for (int page = first; page <= last; page += PageSize)
        m_requested.insert(page);
    const int span = last - first + PageSize;
    const bool keysNeeded = read == Read::ByKeys && !m_keys;
    if (keysNeeded) {
        const bool keysAsked = m_pending.contains(jobKey(DataGridWorker::Kind::Keys, 0));
        if (keysAsked || m_query.sortsKeysHere()) {
            m_keysWanted = {first, last};
            if (!keysAsked)
                postKeys();
            return;
        }
        // The server sorts a page by offset in parallel and sends its few rows: sooner than all the
        // keys, sorted and sent. The page first, then the keys for the pages after it.
        read = Read::Forward;
    }
    DataGridWorker::Job job{m_generation, DataGridWorker::Kind::Page, first, span, read, m_query.page(first, span)};
    if (read == Read::FromEnd) {
        job.span = int(qMin<qint64>(span, *m_count - first));
        job.statement = m_query.pageFromEnd(int(*m_count - first - job.span), job.span);
    } else if (read == Read::ByKeys) {
        job.statement = m_query.rowsWithKeys(m_keys->slice(first, span));
    }
    m_pending.insert(jobKey(DataGridWorker::Kind::Page, first));
    m_pageWorker->replacePages(job);
    if (keysNeeded)
        postKeys();
}

DataGridWorker::Read DataGridModel::howToRead(int first) const
{
    if (!m_query.readsByKeys() || first == 0 || !m_count)
        return Read::Forward;
    if (first <= NearEndRows)
        return Read::Forward;
    return *m_count - first <= NearEndRows ? Read::FromEnd : Read::ByKeys;
}

bool DataGridModel::ensureRows(int first, int last)
{
    if (m_cleared || m_rows == 0)
        return true;
    int from = -1, to = -1;
    for (int page = pageOf(qMax(first, 0)); page <= qMin(last, m_rows - 1); page += PageSize) {
        if (m_pages.contains(page))
            continue;
        from = from < 0 ? page : from;
        to = page;
    }
    if (from < 0)
        return true;
    if (!m_requested.contains(from) || !m_requested.contains(to))
        requestPages(from, to);
    return false;
}

void DataGridModel::requestValues(int column)
{
    if (m_cleared || column < 0 || column >= m_columns.size())
        return;
    post(DataGridWorker::Kind::Values, column, m_query.distinctValues(m_columns[column].field, MaxValues));
}

void DataGridModel::answered(const DataGridWorker::Result &result)
{
    if (result.cycledCache)
        (result.kind == DataGridWorker::Kind::Summary ? m_pageWorker : m_summaryWorker)->streamFromNowOn();
    if (result.generation != m_generation)
        return;
    if (!result.error.isEmpty()) {
        Q_EMIT failed(result.error);
    } else {
        switch (result.kind) {
        case DataGridWorker::Kind::Page: takePage(result); break;
        case DataGridWorker::Kind::Summary: takeSummary(result); break;
        case DataGridWorker::Kind::Keys: takeKeys(result); break;
        case DataGridWorker::Kind::Values: {
            QVariantList values;
            for (const QVariantList &row : result.rows)
                values.append(row.value(0));
            Q_EMIT valuesArrived(result.tag, values);
            break;
        }
        }
    }
    if (result.kind == DataGridWorker::Kind::Page && m_summaryAfterPage) {
        m_summaryAfterPage = false;
        // After a failed page the count and sums would fail the same way, and tell it a second time.
        if (!result.error.isEmpty())
            m_pending.remove(jobKey(DataGridWorker::Kind::Summary, 0));
        else if (m_pending.contains(jobKey(DataGridWorker::Kind::Summary, 0)))
            post(DataGridWorker::Kind::Summary, 0, m_query.summary());
    }
    settle(result.kind, result.tag);
}

void DataGridModel::settle(DataGridWorker::Kind kind, int tag)
{
    if (m_pending.remove(jobKey(kind, tag)) && m_pending.isEmpty())
        Q_EMIT ready();
}

void DataGridModel::takePage(const DataGridWorker::Result &result)
{
    const int first = result.tag;
    QList<QVariantList> rows = result.read == Read::ByKeys ? inKeyOrder(result) : result.rows;
    if (result.read == Read::FromEnd)
        std::reverse(rows.begin(), rows.end());
    const int got = int(rows.size());
    for (int page = first; page < first + result.span; page += PageSize)
        m_requested.remove(page);
    if (m_fields != result.fields)
        setFields(result.fields);
    for (int offset = 0; offset < got; offset += PageSize)
        m_pages.insert(first + offset, rows.mid(offset, PageSize));
    evictFarPages(first);
    // Until the database has counted, the rows are those seen so far; a short answer ends the list.
    if (!m_count && result.read == Read::Forward && got < result.span) {
        m_count = first + got;
        if (first == 0)
            sumShortList(rows);
    }
    if (!m_count || first + got > m_rows)
        setRowCount(qMax<qint64>(m_rows, first + got));
    const int last = qMin(first + got, m_rows) - 1;
    if (last >= first)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// The rows of a read by key in the list's order; a row gone since its key was read stays blank.
QList<QVariantList> DataGridModel::inKeyOrder(const DataGridWorker::Result &result) const
{
    const int keyField = indexOf(result.fields, m_query.keyField());
    QHash<QString, const QVariantList *> byKey;
    for (const QVariantList &row : result.rows)
        byKey.insert(row.value(keyField).toString(), &row);
    QList<QVariantList> rows;
    for (const QVariant &key : m_keys->slice(result.tag, result.span)) {
        const QVariantList *row = byKey.value(key.toString());
        rows.append(row ? *row : QVariantList(result.fields.size()));
    }
    return rows;
}

void DataGridModel::takeKeys(const DataGridWorker::Result &result)
{
    m_keys = result.keys;
    if (m_keysWanted.first > 0)
        requestPages(m_keysWanted.first, m_keysWanted.second);
}

// A list that came whole in its first page has its count and sums here already: the grid need not
// wait for the database's (a statement that may read the whole table once more). Money and counts
// are whole numbers, summed exactly; a sum over other values is left to the database.
void DataGridModel::sumShortList(const QList<QVariantList> &rows)
{
    QVariantList footer;
    for (const DataGridQuery::FooterCell &cell : m_query.footer()) {
        if (cell.aggregate == DataGridQuery::Aggregate::Count) {
            footer.append(qint64(rows.size()));
            continue;
        }
        const int field = fieldIndex(cell.field);
        std::optional<qint64> sum;
        for (const QVariantList &row : rows) {
            const QVariant value = row.value(field);
            if (value.isNull())
                continue;
            if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
                return;
            sum = sum.value_or(0) + value.toLongLong();
        }
        footer.append(sum ? QVariant(*sum) : QVariant());
    }
    m_footer = footer;
    m_pending.remove(jobKey(DataGridWorker::Kind::Summary, 0));
    m_summaryWorker->dropPending();
    Q_EMIT footerChanged();
}

int DataGridModel::fieldIndex(const QString &name) const
{
    return indexOf(m_fields, name);
}

void DataGridModel::takeSummary(const DataGridWorker::Result &result)
{
    const QVariantList row = result.rows.value(0);
    m_count = row.value(0).toLongLong();
    m_footer = row.mid(1);
    setRowCount(*m_count);
    Q_EMIT footerChanged();
}

void DataGridModel::setRowCount(qint64 rows)
{
    const int target = int(qMin<qint64>(rows, std::numeric_limits<int>::max()));
    if (target > m_rows) {
        beginInsertRows({}, m_rows, target - 1);
        m_rows = target;
        endInsertRows();
    } else if (target < m_rows) {
        beginRemoveRows({}, target, m_rows - 1);
        m_rows = target;
        endRemoveRows();
    }
}

void DataGridModel::setFields(const QStringList &fields)
{
    m_fields = fields;
    m_columnField.clear();
    for (const DataGridColumn &column : std::as_const(m_columns))
        m_columnField.append(fieldIndex(column.field));
}

void DataGridModel::evictFarPages(int nearPage)
{
    while (m_pages.size() > MaxPages) {
        auto farthest = m_pages.begin();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (qAbs(it.key() - nearPage) > qAbs(farthest.key() - nearPage))
                farthest = it;
        }
        m_pages.erase(farthest);
    }
}

const QVariantList *DataGridModel::rowValues(int row) const
{
    const auto page = m_pages.constFind(pageOf(row));
    if (page == m_pages.cend() || row - page.key() >= page->size())
        return nullptr;
    return &(*page)[row - page.key()];
}

bool DataGridModel::hasRow(int row) const
{
    return row >= 0 && row < m_rows && rowValues(row);
}

QSqlRecord DataGridModel::record(int row) const
{
    QSqlRecord record;
    const QVariantList *values = row >= 0 && row < m_rows ? rowValues(row) : nullptr;
    if (!values)
        return record;
    for (int i = 0; i < m_fields.size(); ++i) {
        QSqlField field(m_fields[i], values->value(i).metaType());
        field.setValue(values->value(i));
        record.append(field);
    }
    return record;
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const DataGridColumn &column = m_columns[index.column()];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (column.isNumeric() ? Qt::AlignRight : Qt::AlignLeft));
    if (role != Qt::DisplayRole)
        return {};
    const QVariantList *values = rowValues(index.row());
    const int field = m_columnField.value(index.column(), -1);
    if (!values || field < 0)
        return {};
    return column.displayText(values->value(field));
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}
