#pragma once

#include "core/DataBackup.h"

#include <optional>

// The names of the copies in a backup folder, their order and how many stay.
namespace DataBackup {

// data-<time>[-<n>][-<kind>].mdb, the number telling apart copies of one second; a data file kept as it
// was, unreadable, is damaged-<time>[-<n>].mdb, and no list offers it.
struct CopyName
{
    QString stamp;
    int number = 1;
    Kind kind = Kind::Unmarked;
    bool damaged = false;

    static CopyName now(Kind kind);
    static CopyName damagedNow();
    static std::optional<CopyName> parse(const QString &fileName);
    QString text() const;
    QDateTime taken() const;
};

// Names the whole part in the folder as a copy, numbered when the name is taken; the copy's path, or
// empty when the rename failed.
QString publishAs(const QString &part, const QString &folder, CopyName name);

// Removes the least trusted copies (unreadable files kept as they were among them) beyond keep, never
// the one just made.
void removeBeyond(const QString &folder, int keep, const QString &justMade);

} // namespace DataBackup
