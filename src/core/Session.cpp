#include "Session.h"

#include "core/ConnectFailure.h"
#include "core/DataBackup.h"
#include "core/FirstStartUpgrade.h"
#include "core/SchemaUpgrade.h"
#include "platform/Clock.h"
#include "platform/DataFileCheck.h"
#include "platform/ServerLink.h"
#include "platform/Transaction.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct State
{
    explicit State(const QString &iniPath)
        : settings(iniPath)
    {
    }

    IniFile settings;
    QString dbKind;
    QString connectionString;
    Session::ShopTexts shop;
    Installation::Settings installation;
    Connection::Engine engine = Connection::Engine::Embedded;
    bool connected = false;
    QString failureReason;
    QDeadlineTimer nextReconnect;   // expired: a lost server connection may be opened again now
    Session::NoticeHandler notice;
    QString operatorName;
    QHash<QString, bool> permissions;
};

std::unique_ptr<State> theState;

State &state()
{
    Q_ASSERT(theState);
    return *theState;
}

// The target of the settings, unless something stops the connection from being tried at all: no usable
// settings, or a data file that an open would change or could not use.
std::optional<Connection::Target> usableTarget(const State &s, QString *problem)
{
    *problem = s.settings.problem();
    if (!problem->isEmpty())
        return std::nullopt;
    auto target = Connection::parse(s.connectionString, QFileInfo(s.settings.path()).absolutePath(), problem);
    if (target && target->engine == Connection::Engine::Embedded) {
        // A data file that is not the shop's, or that a newer program made, is not opened at all:
        // whatever this program would do to it, even at opening, is not for it to do.
        *problem = DataFileCheck::problem(target->file);
        if (problem->isEmpty())
            *problem = SchemaUpgrade::dataFileProblem(target->file, target->password.toUtf8());
    }
    if (!problem->isEmpty())
        return std::nullopt;
    return target;
}

void notify(const State &s, const QString &text, bool isError)
{
    if (s.notice)
        s.notice(text, isError);
}

// A failed attempt leaves the connection closed: its statements fail as lost, and an action after the
// pause tries again.
void reconnectAfterLoss(State &s, QSqlDatabase &shared, bool unnoticed)
{
    QString error;
    if (!Connection::reopen(shared, Session::ServerLimits, &error)) {
        s.nextReconnect.setRemainingTime(Session::ReconnectPauseSeconds * 1000);
        if (unnoticed)
            notify(s, u"与数据库服务器的连接已断开，重新连接没有成功: "_s + ConnectFailure::reason(s.engine, error), true);
        return;
    }
    if (unnoticed)
        notify(s, u"与数据库服务器的连接曾断开，已重新连接。"_s, false);
}

// Brings the opened database up to the program's schema, the data file after a copy of it is taken;
// false (and the failure reason says why) when it is not usable.
bool bringUpToDate(State &s, const Connection::Target &target, const QSqlDatabase &db,
                   const FirstStartUpgrade::ProgressHandler &progress)
{
    if (target.engine == Connection::Engine::Postgres) {
        s.failureReason = SchemaUpgrade::serverDatabaseProblem(db, target.database);
        if (!s.failureReason.isEmpty())
            return false;
    }
    const std::optional<int> version = SchemaUpgrade::versionOf(db, &s.failureReason);
    if (!version)
        return false;
    if (*version > SchemaUpgrade::latestVersion()) {
        s.failureReason = SchemaUpgrade::newerDatabaseText(*version);
        return false;
    }
    if (*version == SchemaUpgrade::latestVersion())
        return true;
    const FirstStartUpgrade::Outcome upgrade = FirstStartUpgrade::run(
        {target, {false, Session::ConnectTimeoutSeconds, Session::ServerLimits}, DataBackup::Place::of(s.settings),
         Clock::now(), *version},
        progress);
    s.failureReason = upgrade.error;
    return upgrade.ok;
}

} // namespace

namespace Session {

void begin(const QString &iniPath)
{
    end();
    theState = std::make_unique<State>(iniPath);
}

void end()
{
    if (!theState)
        return;
    Connection::close(ConnectionName);
    theState.reset();
}

bool isActive() { return theState != nullptr; }

void readSettings()
{
    State &s = state();
    const auto part1 = [&s](const QString &key) { return s.settings.value(u"part1"_s, key, u"0"_s); };
    s.shop = {part1(u"softname"_s), part1(u"tel"_s),   part1(u"Company"_s),
              part1(u"Web"_s),      part1(u"Email"_s), part1(u"addr"_s)};
    s.dbKind = s.settings.value(u"part1"_s, u"abc"_s, u"a"_s);
    s.connectionString = part1(s.dbKind == u"s"_s ? u"csSql"_s : u"csAccess"_s);
    s.installation = Installation::read(s.settings);
}

bool open(const FirstStartUpgrade::ProgressHandler &upgradeProgress)
{
    State &s = state();
    Connection::close(ConnectionName);
    s.connected = false;
    s.failureReason.clear();
    const auto target = usableTarget(s, &s.failureReason);
    if (!target)
        return false;
    QString error;
    s.engine = target->engine;
    if (!Connection::open(*target, ConnectionName, {false, ConnectTimeoutSeconds, ServerLimits}, &error)) {
        s.failureReason = ConnectFailure::reason(s.engine, error);
        return false;
    }
    s.connected = bringUpToDate(s, *target, QSqlDatabase::database(ConnectionName, false), upgradeProgress);
    if (!s.connected) {
        Connection::close(ConnectionName);
        return false;
    }
    if (target->engine == Connection::Engine::Embedded)
        s.installation.databasePassword = target->password;
    return s.connected;
}

void close()
{
    Connection::close(ConnectionName);
    state().connected = false;
}

bool isConnected() { return state().connected; }

QString failureReason() { return state().failureReason; }

// Never inside a transaction: its later statements would run on the new link outside it, and be
// stored while the earlier ones are lost. They fail instead, and so does the transaction.
QSqlDatabase db()
{
    State &s = state();
    QSqlDatabase shared = QSqlDatabase::database(ConnectionName, false);
    if (s.connected && s.engine == Connection::Engine::Postgres && !Transaction::isOpenOn(ConnectionName)) {
        const ServerLink::State link = ServerLink::of(shared);
        if (link != ServerLink::State::Up && s.nextReconnect.hasExpired())
            reconnectAfterLoss(s, shared, link == ServerLink::State::LostUnnoticed);
    }
    return shared;
}

Connection::Engine engine() { return state().engine; }

QString dbKind() { return state().dbKind; }

QString connectionString() { return state().connectionString; }

IniFile &settings() { return state().settings; }

const Installation::Settings &installation() { return state().installation; }

const ShopTexts &shop() { return state().shop; }

void setNoticeHandler(NoticeHandler handler) { state().notice = std::move(handler); }

void logIn(const QString &operatorName, const QHash<QString, bool> &permissions)
{
    state().operatorName = operatorName;
    state().permissions = permissions;
}

QString operatorName() { return state().operatorName; }

bool can(const QString &permission) { return state().permissions.value(permission, false); }

} // namespace Session
