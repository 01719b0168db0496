// The soak run: counters on one shop doing the real bookings at random while they are killed, the
// server restarted, a server session frozen, or the primary of a formation of two servers failed over
// (planned, or killed); then the shop is checked against what the counters were told. Prints the
// figures; exits 0 only when nothing is amiss.

#include "SoakCheck.h"
#include "SoakCounter.h"
#include "SoakFormation.h"
#include "SoakLog.h"
#include "SoakShop.h"
#include "core/Session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
// What the test command takes for a run that could not be made here.
constexpr int SkippedExitCode = 77;

struct Options
{
    QString folder;
    QString server;   // empty: the data file
    int counters = 8;
    int seconds = 60;
    // The mean gap between two kills; 0 means no counter is killed.
    int killEveryMs = 0;
    int restarts = 0;
    int freezeSeconds = 0;
    QString formation;   // the formation's script, when the server is its pair of servers
    int failOvers = 0;
    int primaryKills = 0;
    bool plant = false;
    SoakShop::Size size;
};

struct Run
{
    int kills = 0;
    // Kills after which the counter's log ended with a booking neither done nor failed.
    int killsInside = 0;
    // Restarts that succeeded. The run passes only when this equals the number asked for.
    int restarts = 0;
    int freezes = 0;
    int startFailures = 0;
    QList<SoakFormation::FailOver> failOvers;
    // Stays true in a run without fail-overs, where the formation is never asked.
    bool formationOk = true;
};

// The parent process of the run. It starts the counters as child processes and disturbs them from
// one single-threaded loop, so a disturbance that blocks (a restart, a freeze) also holds back the
// others. It keeps a reference to the options, which must outlive it.
class Controller
{
public:
    explicit Controller(const Options &o)
        : m_o(o)
        , m_formation(o.formation)
    {
    }

    Run run();
    QStringList logs() const { return m_logs; }

private:
    // A place at the shop, not a process: the number stays, while the incarnation, the process and
    // the log are replaced whenever the counter is killed and started again.
    struct Counter
    {
        int number = 0;
        int incarnation = 0;
        std::unique_ptr<QProcess> process;
        QString log;
    };

    void start(Counter &c);
    void killOne();
    void restartServer();
    void freezeOneSession();
    void waitForAll();
    // A replacement gets what is left of the run, so it stops with the others: started after 40.5
    // of 60 seconds, it runs for 19. Never less than 1, even past the end.
    int remainingSeconds() const { return int(std::max<qint64>(1, m_end.remainingTime() / 1000)); }

    const Options &m_o;
    std::vector<Counter> m_counters;
    // The logs of killed incarnations stay in this list, because their bookings must be checked
    // too.
    QStringList m_logs;
    QDeadlineTimer m_end;
    Run m_run;
    SoakFormation::Driver m_formation;
};

void Controller::start(Counter &c)
{
    ++c.incarnation;
    // The third counter's second start gives s3.2. The prefix names both the log and the tokens,
    // so a replacement neither writes into its predecessor's log nor uses its tokens again.
    const QString prefix = u"s%1.%2"_s.arg(c.number).arg(c.incarnation);
    c.log = m_o.folder + u"/logs/"_s + prefix + u".log"_s;
    m_logs.append(c.log);
    // This destroys the QProcess of the incarnation before, which killOne() has already seen end.
    c.process = std::make_unique<QProcess>();
    c.process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The same executable, which main() turns into a counter when it finds --counter.
    c.process->start(QCoreApplication::applicationFilePath(),
                     {u"--counter"_s, prefix, u"--ini"_s, m_o.folder + u"/de.ini"_s, u"--log"_s, c.log,
                      u"--seconds"_s, QString::number(remainingSeconds()), u"--cards"_s,
                      QString::number(m_o.size.cards), u"--items"_s, QString::number(m_o.size.items), u"--goods"_s,
                      QString::number(m_o.size.goods)});
    if (!c.process->waitForStarted())
        ++m_run.startFailures;
}

void Controller::killOne()
{
    Counter &c = m_counters[QRandomGenerator::global()->bounded(int(m_counters.size()))];
    // A counter that has ended by itself or never started has no process to kill, and it is not
    // replaced.
    if (c.process->state() != QProcess::Running)
        return;
    ::kill(pid_t(c.process->processId()), SIGKILL);
    // The log may be judged only once the process is gone, since until then it could still add the
    // line that settles its last booking.
    c.process->waitForFinished();
    ++m_run.kills;
    m_run.killsInside += SoakLog::endsInFlight(c.log);
    start(c);
}

QString serverTool(const QString &name)
{
    return qEnvironmentVariable("RENTAVO_TEST_PG_BIN") + u'/' + name;
}

// As the test command's server runs: under the postgres account when this runs as root.
int runAsServerOwner(const QStringList &command)
{
    if (::getuid() == 0)
        return QProcess::execute(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s} + command);
    return QProcess::execute(command.first(), command.mid(1));
}

void Controller::restartServer()
{
    // With -m fast the server drops its clients and rolls back their open transactions instead of
    // waiting for them to leave. With -w the call returns once the server is up again, so the exit
    // code tells whether the restart worked.
    const int code = runAsServerOwner({serverTool(u"pg_ctl"_s), u"-D"_s, qEnvironmentVariable("RENTAVO_TEST_PG_DATA"),
                                       u"-m"_s, u"fast"_s, u"-w"_s, u"-l"_s,
                                       qEnvironmentVariable("RENTAVO_TEST_PG_DATA") + u"/../log"_s, u"restart"_s});
    m_run.restarts += code == 0;
    if (code != 0)
        out << "server restart failed" << Qt::endl;
}

// A server session stops answering for a while (its process stopped), with whatever locks it holds.
void Controller::freezeOneSession()
{
    QSqlQuery q(Session::db());
    // One random client session on this shop's database, but not the controller's own: stopping
    // that one would leave the controller waiting on its own connection.
    if (!q.exec(u"select pid from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid() "
                "and backend_type = 'client backend' order by random() limit 1"_s)
        || !q.next())
        return;
    const pid_t pid = pid_t(q.value(0).toLongLong());
    q.finish();
    // The server runs under another account: only root may stop its processes.
    if (::kill(pid, SIGSTOP) != 0)
        return;
    // The loop stands still meanwhile, so no kill, restart or formation step falls into the
    // freeze, and SIGCONT reaches the same process that was stopped.
    QThread::sleep(m_o.freezeSeconds);
    ::kill(pid, SIGCONT);
    ++m_run.freezes;
}

// The counters were told at their start how long to run, so here they are expected to end by
// themselves. The limit of 120 seconds applies to each one in turn, and a kill made here is not
// counted among the kills of the run.
void Controller::waitForAll()
{
    for (Counter &c : m_counters) {
        if (!c.process->waitForFinished(120000)) {
            ::kill(pid_t(c.process->processId()), SIGKILL);
            c.process->waitForFinished();
        }
    }
}

Run Controller::run()
{
    QDir().mkpath(m_o.folder + u"/logs"_s);
    // Set before the first start(), which derives the counter's running time from it.
    m_end.setRemainingTime(qint64(m_o.seconds) * 1000);
    for (int i = 1; i <= m_o.counters; ++i) {
        m_counters.push_back(Counter{i, 0, nullptr, {}});
        start(m_counters.back());
    }
    // Restarts and the freeze fall between the first and the last fifth of the run.
    QList<qint64> restartsAt, freezeAt;
    // Evenly spread, without the two ends: 3 restarts in 60 seconds come at 15, 30 and 45 seconds.
    for (int i = 1; i <= m_o.restarts; ++i)
        restartsAt.append(qint64(m_o.seconds) * 1000 * i / (m_o.restarts + 1));
    // An odd number of restarts puts one exactly at half time; the freeze is due a second after
    // that.
    if (m_o.freezeSeconds > 0)
        freezeAt.append(qint64(m_o.seconds) * 1000 / 2 + 1000);
    // Fail-overs likewise, the kills of the primary first: the formation takes a minute or more to be
    // whole again after one, and each fail-over waits for that.
    const int failOvers = m_o.primaryKills + m_o.failOvers;
    // With 2 kills and 1 planned fail-over, i = 1 and 2 are kills and i = 3 is planned. The due
    // times rise with i, as the driver's queue needs.
    for (int i = 1; i <= failOvers; ++i)
        m_formation.schedule(i > m_o.primaryKills, qint64(m_o.seconds) * 1000 * i / (failOvers + 1));
    QElapsedTimer clock;
    clock.start();
    qint64 nextKill = m_o.killEveryMs;
    // Nothing new is begun in the last two seconds. A restart that has not had its turn by then is
    // missing from the count, and the run fails.
    while (m_end.remainingTime() > 2000) {
        QThread::msleep(20);
        if (m_o.killEveryMs > 0 && clock.elapsed() >= nextKill) {
            killOne();
            // For a mean of 1000 ms the next gap is 500 to 1499 ms. It is added to the planned
            // time and not to the clock, so kills that fell due during a freeze or restart are
            // made up for, one in each pass of the loop.
            nextKill += m_o.killEveryMs / 2 + QRandomGenerator::global()->bounded(m_o.killEveryMs);
        }
        if (!restartsAt.isEmpty() && clock.elapsed() >= restartsAt.first()) {
            restartsAt.removeFirst();
            restartServer();
        }
        if (!freezeAt.isEmpty() && clock.elapsed() >= freezeAt.first()) {
            freezeAt.removeFirst();
            freezeOneSession();
        }
        m_formation.poll(clock.elapsed());
    }
    waitForAll();
    // finish() adds a wait-healthy step of its own, which would have no script to run without a
    // formation.
    if (failOvers > 0) {
        m_run.formationOk = m_formation.finish();
        m_run.failOvers = m_formation.failOvers();
    }
    return m_run;
}

// Faults of three kinds put into the shop after the run, for the check to prove it sees them: a
// booking's row gone, a balance changed by nobody, and a row no counter wrote.
bool plantFaults()
{
    QSqlQuery q(Session::db());
    // If no sale was stored, the delete succeeds without removing a row, and it is
    // foundEveryPlanted() that then has to notice that the fault is absent. The planted token
    // s99.1.1 belongs to nobody as long as fewer than 99 counters run.
    return q.exec(u"delete from 销售记录 where id = (select max(id) from 销售记录)"_s)
           && q.exec(u"update 会员库 set 卡内金额 = 卡内金额 + 1 where 会员卡号 = 'K0000'"_s)
           && q.exec(u"insert into 支出记录 (项目, 金额, 说明) values ('杂项', 10000, 's99.1.1')"_s);
}

bool foundEveryPlanted(const SoakCheck::Report &report)
{
    // The faults are recognised by the wording of the report, so a changed anomaly text in the
    // checker must be changed here as well.
    const auto found = [&report](const QString &text) {
        return std::any_of(report.anomalies.cbegin(), report.anomalies.cend(),
                           [&text](const QString &a) { return a.contains(text); });
    };
    return found(u"sale "_s) && found(u"balance of K0000"_s) && found(u"rows of s99.1.1"_s);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size())));
}

int control(const Options &o)
{
    if (!SoakShop::make(o.folder, o.server, o.size))
        return 2;
    // Taken before a counter starts, because the logs record changes relative to this state.
    const SoakCheck::Start start = SoakCheck::snapshot();
    Controller controller(o);
    const Run run = controller.run();
    QList<SoakLog::Entry> entries;
    for (const QString &log : controller.logs())
        entries.append(SoakLog::read(log));
    const SoakCheck::Report report = SoakCheck::check(start, entries);
    // The faults go in after the first check, so the figures printed below come from the shop as
    // the counters left it. The second check compares with the same start and the same entries.
    // Without --plant this is true and nothing is touched.
    const bool plantedFound = !o.plant || (plantFaults() && foundEveryPlanted(SoakCheck::check(start, entries)));
    // The shop's folder, with the data file in it, may be removed below, so the session is closed
    // first.
    Session::end();

    out << (o.server.isEmpty() ? "data file" : "PostgreSQL") << ": " << o.counters << " counters, "
        << QString::number(o.seconds / 60.0, 'f', 1) << " minutes" << Qt::endl;
    out << "  bookings done " << report.bookingsDone << " ("
        << QString::number(report.bookingsDone / double(o.seconds), 'f', 1) << " per second), refused or failed "
        << std::count_if(entries.cbegin(), entries.cend(),
                         [](const SoakLog::Entry &e) { return e.outcome == SoakLog::Outcome::Failed; })
        << Qt::endl;
    out << "  commit: slowest " << QString::number(percentile(report.milliseconds, 1.0), 'f', 1) << " ms, 99th percentile "
        << QString::number(percentile(report.milliseconds, 0.99), 'f', 1) << " ms, median "
        << QString::number(percentile(report.milliseconds, 0.5), 'f', 1) << " ms" << Qt::endl;
    out << "  kills " << run.kills << ", inside a booking " << run.killsInside << " (of those committed before the kill "
        << report.inFlightFound << "), server restarts " << run.restarts << ", sessions frozen " << run.freezes
        << Qt::endl;
    out << "  reported done and missing " << report.doneMissing << ", stored twice " << report.storedTwice
        << ", reported failed but stored " << report.failedButStored << Qt::endl;
    const QList<std::optional<qint64>> waits = SoakFormation::longestWaits(run.failOvers, entries);
    for (qsizetype i = 0; i < waits.size(); ++i) {
        out << "  fail-over " << i + 1 << " (" << run.failOvers.at(i).kind << "): longest time a counter could not book "
            << (waits.at(i) ? QString::number(*waits.at(i) / 1000.0, 'f', 1) + u" s"_s : u"- (a counter booked nothing after it)"_s)
            << Qt::endl;
    }
    // Also true without fail-overs, as all_of is on an empty list.
    const bool everyCounterBookedAfter = std::all_of(waits.cbegin(), waits.cend(), [](const auto &w) { return w.has_value(); });
    out << "  anomalies " << report.anomalies.size() << Qt::endl;
    for (const QString &a : report.anomalies.mid(0, 30))
        out << "    " << a << Qt::endl;
    if (o.plant)
        out << "  faults planted after the check: " << (plantedFound ? "each found" : "NOT found") << Qt::endl;
    // A run in which nothing was booked proves nothing, so at least one booking must be done.
    // Fail-overs and restarts must have happened as often as asked, while kills and freezes are
    // just reported.
    const bool ok = report.anomalies.isEmpty() && report.failedButStored == 0 && plantedFound && run.startFailures == 0
                    && report.bookingsDone > 0 && run.formationOk && everyCounterBookedAfter
                    && run.failOvers.size() == o.failOvers + o.primaryKills
                    && run.restarts == o.restarts;
    // After a failed run the folder stays, with the logs needed to find out why.
    if (ok)
        QDir(o.folder).removeRecursively();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Counters doing real bookings under kills and server restarts, then a check."_s);
    parser.addHelpOption();
    parser.addOption({u"engine"_s, u"file or postgres (the server of RENTAVO_TEST_PG)"_s, u"E"_s, u"file"_s});
    parser.addOption({u"folder"_s, u"where the shop is made"_s, u"DIR"_s, u"/tmp/rentavo-soak"_s});
    parser.addOption({u"counters"_s, u"counter processes"_s, u"N"_s, u"8"_s});
    parser.addOption({u"seconds"_s, u"length of the run"_s, u"N"_s, u"60"_s});
    parser.addOption({u"kill-every"_s, u"mean milliseconds between kills, 0 for none"_s, u"MS"_s, u"0"_s});
    parser.addOption({u"restarts"_s, u"server restarts during the run (postgres)"_s, u"N"_s, u"0"_s});
    parser.addOption({u"freeze"_s, u"seconds one server session is stopped (postgres, as root)"_s, u"S"_s, u"0"_s});
    parser.addOption({u"formation"_s, u"with --engine postgres: the server is the formation that "
                                      "tests/failover/formation.sh runs (its list of two servers)"_s});
    parser.addOption({u"failovers"_s, u"planned fail-overs of the formation"_s, u"N"_s, u"0"_s});
    parser.addOption({u"kill-primary"_s, u"kills (kill -9) of the formation's primary"_s, u"N"_s, u"0"_s});
    parser.addOption({u"plant"_s, u"put three faults into the shop after the run: the check must find them"_s});
    parser.addOption({u"counter"_s, u"internal: run as the counter with this token prefix"_s, u"P"_s});
    parser.addOption({u"ini"_s, u"internal: the counter's de.ini"_s, u"FILE"_s});
    parser.addOption({u"log"_s, u"internal: the counter's log"_s, u"FILE"_s});
    parser.addOption({u"cards"_s, u"members"_s, u"N"_s, u"200"_s});
    parser.addOption({u"items"_s, u"rental items"_s, u"N"_s, u"2000"_s});
    parser.addOption({u"goods"_s, u"sales goods"_s, u"N"_s, u"300"_s});
    parser.process(app);

    const SoakShop::Size size{parser.value(u"cards"_s).toInt(), parser.value(u"items"_s).toInt(),
                              parser.value(u"goods"_s).toInt()};
    // The controller starts this program again for each counter, so this comes before anything
    // that would set up a shop. The values follow the order of the fields of SoakCounter::Setup.
    if (parser.isSet(u"counter"_s)) {
        return SoakCounter::run({parser.value(u"ini"_s), parser.value(u"log"_s), parser.value(u"counter"_s),
                                 parser.value(u"seconds"_s).toInt(), size.cards, size.items, size.goods});
    }
    Options o;
    const bool server = parser.value(u"engine"_s) == u"postgres"_s;
    const bool formation = server && parser.isSet(u"formation"_s);
    o.server = server ? qEnvironmentVariable("RENTAVO_TEST_PG") : QString();
    if (formation) {
        o.formation = QString::fromUtf8(RENTAVO_FORMATION_SCRIPT);
        QString error;
        const QString servers = SoakFormation::dataSource(o.formation, &error);
        if (servers.isEmpty()) {
            out << error << Qt::endl;
            // The same code as for a shop that could not be made; 1 is left for a run that took
            // place and failed.
            return 2;
        }
        o.server = u"host="_s + servers + u";user=postgres"_s;
        o.failOvers = parser.value(u"failovers"_s).toInt();
        o.primaryKills = parser.value(u"kill-primary"_s).toInt();
    }
    if (server && o.server.isEmpty()) {
        out << "skipped: no server (RENTAVO_TEST_PG is not set)" << Qt::endl;
        return SkippedExitCode;
    }
    // The suffix keeps the two engines apart, as making the shop wipes its folder: a run on the
    // server leaves the file run's logs alone.
    o.folder = parser.value(u"folder"_s) + (server ? u"-pg"_s : u"-file"_s);
    o.counters = parser.value(u"counters"_s).toInt();
    o.seconds = parser.value(u"seconds"_s).toInt();
    o.killEveryMs = parser.value(u"kill-every"_s).toInt();
    // Options that do not fit the engine become 0 instead of an error. Restarts must be 0 with a
    // formation, since control() compares the number asked for with the number done.
    o.restarts = server && !formation ? parser.value(u"restarts"_s).toInt() : 0;
    o.freezeSeconds = server ? parser.value(u"freeze"_s).toInt() : 0;
    o.plant = parser.isSet(u"plant"_s);
    o.size = size;
    return control(o);
}
