#pragma once

#include "SoakLog.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The fail-overs of a soak run on a pg_auto_failover formation (tests/failover/formation.sh): planned
// ones and kills of the primary, one at a time, each once the formation is whole again.
namespace SoakFormation {

// The Data Source list of the running formation; empty (and error says why) when there is none.
QString dataSource(const QString &script, QString *error);

struct FailOver
{
    QString kind;     // "planned" or "kill -9"
    qint64 at = 0;    // when it began, in milliseconds since the epoch
    qint64 over = 0;  // when pg_autoctl had made the new primary (after the kill: a node took writes)
};

class Driver
{
public:
    explicit Driver(const QString &script)
        : m_script(script)
    {
    }

    // A fail-over due that many milliseconds into the run.
    void schedule(bool planned, qint64 dueMs);
    // Starts what is due once the step before has ended.
    void poll(qint64 elapsedMs);
    // Waits for every step, then for the formation to be whole again; false when a step failed.
    bool finish();
    const QList<FailOver> &failOvers() const { return m_failOvers; }

private:
    struct Step
    {
        QStringList arguments;
        QString marks;       // the kind of fail-over that begins with this step, if any
        bool ends = false;   // the fail-over is over when this step has ended
    };
    struct Due
    {
        qint64 at;
        QList<Step> steps;
    };

    bool stepEnded();
    void startNext();

    QString m_script;
    QList<Due> m_due;
    QList<Step> m_steps;
    std::unique_ptr<QProcess> m_running;
    bool m_runningEnds = false;
    QList<FailOver> m_failOvers;
    int m_failedSteps = 0;
};

// For each fail-over, the longest time a counter went without a booking reported done from the moment
// it began until the counter's first booking done after it was over. Nothing for a fail-over after
// which some counter booked nothing.
QList<std::optional<qint64>> longestWaits(const QList<FailOver> &failOvers, const QList<SoakLog::Entry> &entries);

} // namespace SoakFormation
