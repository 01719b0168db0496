#pragma once

#include "core/DataBackup.h"
#include "platform/Connection.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The first start of a new version on an older database: the copy of the data file (none on the
// server), then the upgrade steps, which on a large shop take a minute. They run on a thread of their
// own, on a connection that thread opens and closes itself (a connection is used only on the thread
// that made it), while the calling thread goes on handling its events: its windows stay painted and
// are told how far the work has got.
namespace FirstStartUpgrade {

struct Progress
{
    int done = 0;    // parts finished: the copy, then each step
    int total = 0;
    QString what;    // the part under way, in the shop's words
};
// Runs on the calling thread.
using ProgressHandler = std::function<void(const Progress &)>;

struct Outcome
{
    bool ok = false;
    QString error;
};

struct Job
{
    Connection::Target target;
    Connection::OpenOptions options;   // of the upgrade's own connection
    DataBackup::Place place;           // where the copy before the upgrade goes
    QDateTime moment;                  // of the upgrade, as the administrator log tells it
    int fromVersion = 1;               // the database's version, as the caller read it
};

// Returns when the copy and the upgrade have ended.
Outcome run(const Job &job, const ProgressHandler &progress);

} // namespace FirstStartUpgrade
