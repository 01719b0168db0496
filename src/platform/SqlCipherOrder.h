#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

class QSqlDatabase;

namespace SqlCipher {

// Runs a statement on a data file connection whose rows are (key, sort value), or (key) alone, and
// hands out the keys in the order that `order by value [desc], key` (`order by key`) gives on the
// data file: by storage class first (null, numbers, text, blobs), numbers by value, text and blobs
// byte by byte. The sorting is done here: the engine's sorter takes twice as long on a long list and
// holds all of it in memory while it runs. expectedRows: as many as the caller knows of, to take the
// memory at once. Empty on success, else why not.
QString orderedKeys(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                    Qt::SortOrder order, qsizetype expectedRows, const std::function<void(const QVariant &key)> &take);

}
