#pragma once

#include <QString>

// Files written under a name of their own until they are whole, then renamed to their real name. The
// part's name says which process of which machine writes it, so that two writers never share one and a
// later run removes only what a writer that is gone left behind.
namespace PartFile {

// A new name beside `file` for one write of it: "<file>.<host>.<process>.<n>.part".
QString nameFor(const QString &file);

// Creates the part readable and writable by its owner only, before a byte of it is written; fails
// when the name exists.
bool create(const QString &part);

// Writes a part holding the bytes of `source`, made readable by its owner only before the first byte
// and flushed to the disk. Empty when done, else why not.
QString copyInto(const QString &source, const QString &part);

// Gives the whole part its real name and flushes the folder. Never replaces: false when `file` exists
// (or the rename failed), and the part stays.
bool publish(const QString &part, const QString &file);

// Removes the parts (with the engine's journals of them) in the folder whose names start with `prefix`
// and whose writer is gone: a process of this machine that no longer runs at once; a writer of another
// machine, or one the name does not tell, once the part is a day old.
void removeLeftovers(const QString &folder, const QString &prefix = {});

// Flushes a file, or a folder's list of names, to the disk.
bool sync(const QString &path);

} // namespace PartFile
