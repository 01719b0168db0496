#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

// Saving a row that a window read earlier without overwriting what another counter changed in the
// meantime: the row is updated only while it still holds what the window read, and the number of rows
// changed is checked, so a save that wrote nothing is never taken for a save.
namespace CheckedSave {

using Values = QList<std::pair<QString, QVariant>>;

enum class Outcome { Saved, ChangedElsewhere, Failed };

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString error;   // the database's reason when Failed, in Chinese
    bool duplicate = false; // Failed because a changed key is in another row already
};

// Sets the columns of `changed` in the one row of `table` whose columns hold the values of `read`
// (the key among them). A null read value matches only a null.
Result update(const QSqlDatabase &db, const QString &table, const Values &read, const Values &changed);
// The row as it is stored now (to offer after ChangedElsewhere); nothing when it is gone.
std::optional<QSqlRecord> fetch(const QSqlDatabase &db, const QString &table, const QString &keyColumn,
                                const QVariant &keyValue);
// What the operator is told after ChangedElsewhere.
QString changedElsewhereText();

} // namespace CheckedSave
