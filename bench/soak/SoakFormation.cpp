/*
 * Drives a formation through its script, one child process at a time, and works out from the
 * counters' logs how long bookings stood still around a fail-over. schedule() turns a fail-over
 * into a list of steps with a due time, poll() moves the lists that are due to one queue from
 * which startNext() takes, and finish() blocks until that queue is empty. Calls to schedule() must
 * come in ascending due time, since poll() looks no further than the first entry that is not yet
 * due.
 */
#include "SoakFormation.h"

#include <QDateTime>
#include <QMap>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace SoakFormation {

QString dataSource(const QString &script, QString *error)
{
    // A script still running after 60 seconds counts as failed, and the QProcess destructor then
    // kills it.
    QProcess tool;
    tool.start(script, {u"data-source"_s});
    const bool ran = tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    const QString list = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    if (!ran || list.isEmpty()) {
        *error = u"no formation: "_s + script + u" data-source: "_s
                 + QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
        return {};
    }
    return list;
}

void Driver::schedule(bool planned, qint64 dueMs)
{
    const Step whole{{u"wait-healthy"_s, u"300"_s}, {}};
    // A planned fail-over begins and ends with the same step; a kill begins with kill-primary and
    // ends with revive.
    const QList<Step> steps = planned ? QList<Step>{whole, {{u"failover"_s}, u"planned"_s, true}}
                                      : QList<Step>{whole, {{u"kill-primary"_s}, u"kill -9"_s}, {{u"revive"_s}, {}, true}};
    m_due.append({dueMs, steps});
}

bool Driver::stepEnded()
{
    if (!m_running)
        return true;
    // QProcess learns of an exit only while it handles events, and the controller's loop runs no
    // event loop: a wait of 0 ms lets it notice the exit without blocking.
    if (m_running->state() != QProcess::NotRunning && !m_running->waitForFinished(0))
        return false;
    if (m_running->exitStatus() != QProcess::NormalExit || m_running->exitCode() != 0) {
        ++m_failedSteps;
        QTextStream(stdout) << "formation step " << m_running->arguments().join(u' ') << " failed: "
                            << m_running->readAllStandardError() << Qt::endl;
    }
    if (m_runningEnds && !m_failOvers.isEmpty())
        m_failOvers.last().over = QDateTime::currentMSecsSinceEpoch();
    m_running.reset();
    return true;
}

void Driver::poll(qint64 elapsedMs)
{
    while (!m_due.isEmpty() && m_due.first().at <= elapsedMs)
        m_steps.append(m_due.takeFirst().steps);
    if (!m_steps.isEmpty() && stepEnded())
        startNext();
}

void Driver::startNext()
{
    const Step step = m_steps.takeFirst();
    if (!step.marks.isEmpty())
        m_failOvers.append({step.marks, QDateTime::currentMSecsSinceEpoch()});
    m_runningEnds = step.ends;
    m_running = std::make_unique<QProcess>();
    m_running->setProcessChannelMode(QProcess::SeparateChannels);
    m_running->setStandardOutputFile(QProcess::nullDevice());
    m_running->start(m_script, step.arguments);
}

bool Driver::finish()
{
    m_steps.append({{u"wait-healthy"_s, u"300"_s}, {}});
    while (true) {
        if (m_running)
            m_running->waitForFinished(-1);
        stepEnded();
        if (m_steps.isEmpty())
            return m_failedSteps == 0 && m_due.isEmpty();
        startNext();
    }
}

QList<std::optional<qint64>> longestWaits(const QList<FailOver> &failOvers, const QList<SoakLog::Entry> &entries)
{
    // A killed counter and its replacement share the number, so their bookings form one series
    // across the restart.
    QMap<int, QList<qint64>> doneAt;   // by counter, in order
    for (const SoakLog::Entry &e : entries) {
        if (e.outcome == SoakLog::Outcome::Done)
            doneAt[SoakLog::counterOf(e.intent.token)].append(e.doneAt);
    }
    QList<std::optional<qint64>> waits;
    for (const FailOver &f : failOvers) {
        std::optional<qint64> longest = 0;
        for (QList<qint64> &times : doneAt) {
            std::sort(times.begin(), times.end());
            const auto firstAfter = std::upper_bound(times.cbegin(), times.cend(), f.over);
            if (f.over == 0 || firstAfter == times.cend()) {
                longest.reset();
                break;
            }
            // With at = 1000, over = 5000 and bookings done at 900, 1500, 4000 and 6200, the gaps
            // are 500, 2500 and 2200: this counter waited 2500 ms.
            qint64 previous = f.at;
            for (auto t = std::upper_bound(times.cbegin(), times.cend(), f.at); t <= firstAfter; ++t) {
                longest = std::max(*longest, *t - previous);
                previous = *t;
            }
        }
        waits.append(longest);
    }
    return waits;
}

} // namespace SoakFormation
