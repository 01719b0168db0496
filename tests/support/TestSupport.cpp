/*
 * Builds throwaway shops for tests and puts recorders in place of message boxes and modal windows.
 * A TestShop creates its database and de.ini on the chosen engine, then starts a login window on
 * them, and the session that opens serves its queries. SecondCounter opens a further connection
 * from that session's connection string, so the shop must have started first. The message and
 * modal recorders install a handler when built and remove it when destroyed, so each must stay
 * alive and in place while the code under test runs.
 */
#include "TestSupport.h"

#include "core/Installation.h"
#include "core/Session.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"
#include "platform/SecretBox.h"
#include "platform/Transaction.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

MessageLog::MessageLog()
{
    Messages::setHandler([this](const Messages::Shown &shown) {
        // Recorded before the action runs, so an action that asks for last() or texts() already
        // finds this box.
        m_shown.append(shown);
        if (m_whileShown)
            m_whileShown(shown);
        // A temporary Transaction that does not report itself open is taken to mean that one is
        // already running on the watched connection. Nothing is checked until watchTransactions()
        // has supplied a connection.
        if (m_watched.isValid() && !Transaction(m_watched).isOpen())
            m_inTransaction.append(shown.text);
        // Other boxes return here without using up a queued answer.
        if (shown.kind != Messages::Kind::Question)
            return true;
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    });
}

MessageLog::~MessageLog()
{
    Messages::setHandler({});
}

QStringList MessageLog::texts() const
{
    QStringList out;
    for (const Messages::Shown &s : m_shown)
        out.append(s.text);
    return out;
}

ModalLog::ModalLog()
{
    Modal::setInterceptor([this](QDialog *dialog) {
        // The class name is noted first, because the action may delete the window. The QPointer
        // below turns null in that case, which prevents a second delete.
        m_opened.append(QString::fromLatin1(dialog->metaObject()->className()));
        QPointer<QDialog> guard(dialog);
        int result = QDialog::Rejected;
        if (!m_actions.isEmpty())
            result = m_actions.takeFirst()(dialog);
        // As after exec(): a window that deletes itself on close is gone when the call returns.
        if (guard && guard->testAttribute(Qt::WA_DeleteOnClose))
            delete guard.data();
        return result;
    });
}

ModalLog::~ModalLog()
{
    Modal::setInterceptor({});
}

void isolateUserConfig()
{
    // Static, so all shops of one test process share the folder, and it lasts until the process
    // ends.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

// Keys left out keep their defaults: "host=/tmp/pg;user=tester" gives port 5432. A value runs from
// the first '=' to the end of its part, so it may contain further '=' signs. An unset or empty
// variable means no server.
std::optional<TestServer> TestServer::fromEnvironment()
{
    const QString settings = qEnvironmentVariable("RENTAVO_TEST_PG");
    if (settings.isEmpty())
        return std::nullopt;
    TestServer s;
    for (const QString &part : settings.split(u';', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0).trimmed();
        const QString value = part.section(u'=', 1).trimmed();
        if (key == u"host"_s)
            s.host = value;
        else if (key == u"port"_s)
            s.port = value.toInt();
        else if (key == u"user"_s)
            s.user = value;
    }
    return s;
}

namespace {

// Runs one statement on the server's maintenance database.
bool onServer(const TestServer &server, const QString &sql, QString *error)
{
    const QString name = u"rentavo-test-admin"_s;
    Connection::Target t;
    t.engine = Connection::Engine::Postgres;
    t.servers = {{server.host, server.port}};
    t.user = server.user;
    t.database = u"postgres"_s;
    bool ok = false;
    {
        // The inner block ends the query and the database handle before the connection is closed
        // by name, as Qt wants no handle left in use when a connection is removed.
        const auto db = Connection::open(t, name, {false, 10}, error);
        if (!db)
            return false;
        QSqlQuery q(*db);
        ok = q.exec(sql);
        if (!ok && error)
            *error = q.lastError().text();
    }
    Connection::close(name);
    return ok;
}

} // namespace

std::optional<QString> TestServer::createDatabase(QString *error) const
{
    // The process number and a random number below 1000000000 keep parallel runs apart, as in
    // rentavo_t4711_83920174. Lower-case letters, digits and underscores need no quoting in the
    // SQL. PostgreSQL's template0 allows an encoding that differs from the one template1 has.
    const QString name = u"rentavo_t%1_%2"_s.arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate() % 1000000000);
    if (!onServer(*this, u"create database "_s + name + u" encoding 'UTF8' template template0"_s, error))
        return std::nullopt;
    return name;
}

// "with (force)" ends sessions still connected, which would otherwise block the drop. Failure is
// ignored, as this is clean-up.
void TestServer::dropDatabase(const QString &name) const
{
    onServer(*this, u"drop database if exists "_s + name + u" with (force)"_s, nullptr);
}

QString TestServer::connectionString(const QString &database) const
{
    return Connection::serverConnectionString(host + u':' + QString::number(port), database, user, QString());
}

SecondCounter::SecondCounter(const TestShop &shop, const QString &name)
    : m_name(name)
{
    // When parsing or opening fails, m_db stays an invalid handle, so ok() is false and error()
    // has the reason.
    const auto target = Connection::parse(Session::connectionString(), shop.folder(), &m_error);
    if (target)
        m_db = Connection::open(*target, name, {}, &m_error).value_or(QSqlDatabase());
}

SecondCounter::~SecondCounter()
{
    // The member handle is let go first, so that it is not still in use when the connection is
    // closed.
    m_db = QSqlDatabase();
    Connection::close(m_name);
}

bool SecondCounter::exec(const QString &sql)
{
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    // A later success does not clear this text, so go by the result of exec() and not by error()
    // being empty.
    m_error = q.lastError().text();
    return false;
}

QString writeAsAnotherCounter(const TestShop &shop, const QString &statement)
{
    // The lock timeout belongs to the session, so it is set on this same connection before the
    // statement. The chain stops at the first failure, whose text is returned.
    SecondCounter other(shop, u"another counter"_s);
    const bool stored = other.ok() && (!shop.isPostgres() || other.exec(u"set lock_timeout = '2s'"_s))
                        && other.exec(statement);
    return stored ? QString() : other.error();
}

// Takes the log's single whileShown slot, replacing any action set before. The shop is held by
// reference and must outlive this object, as must the log, whose slot the destructor empties.
WriteWhileShown::WriteWhileShown(MessageLog &messages, const TestShop &shop, const QString &statement)
    : m_messages(messages)
{
    messages.whileShown([this, &shop, statement](const Messages::Shown &shown) {
        if (shown.kind == Messages::Kind::Question || written)
            return;
        error = writeAsAnotherCounter(shop, statement);
        // Set even when the write failed, so there is one attempt only; error tells how it went.
        written = true;
    });
}

WriteWhileShown::~WriteWhileShown()
{
    m_messages.whileShown({});
}

void TestShop::addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("embedded") << u"embedded"_s;
    QTest::newRow("postgres") << u"postgres"_s;
}

TestShop::TestShop(const QString &engine)
    : m_engine(engine)
{
    startUp();
}

TestShop::TestShop(const QString &engine, const QString &olderSchemaFile)
    : m_engine(engine)
    , m_olderSchemaFile(olderSchemaFile)
{
    startUp();
}

// The user's configuration folder is redirected before anything is created, so that no key file of
// the tester is touched. If the database cannot be made, m_login stays null and ok() is false. An
// engine name other than "postgres" gives the embedded one.
void TestShop::startUp()
{
    isolateUserConfig();
    if (!(m_engine == u"postgres"_s ? makePostgres() : makeEmbedded()))
        return;
    m_login = std::make_unique<TLgFm>(iniPath());
    m_login->startUp();
    if (!Session::isConnected())
        m_error = u"the shop's database did not open: "_s + Session::failureReason();
}

// Without an older schema file the program's own installer makes the database. For a server it
// uses m_serverConnection, which must be set by then.
bool TestShop::makeDatabase(const Connection::Target &target, bool createFile)
{
    if (m_olderSchemaFile.isEmpty()) {
        Installation::Settings settings;
        settings.databasePassword = target.password;
        settings.defaultAdminPassword = DefaultAdminPassword;
        return createFile ? Installation::createDataFile(target.file, settings, &m_error)
                          : Installation::createServerDatabase(m_serverConnection, settings, &m_error);
    }
    QFile statements(m_olderSchemaFile);
    if (!statements.open(QIODevice::ReadOnly)) {
        m_error = u"no file "_s + m_olderSchemaFile;
        return false;
    }
    const QString name = u"older program"_s;
    {
        const auto db = Connection::open(target, name, {createFile, 10}, &m_error);
        if (!db)
            return false;
        QSqlQuery q(*db);
        // Splitting at ";\n" turns "create table a (x int);\ncreate table b (y int);\n" into two
        // statements without their semicolons. A semicolon inside a line does not split it.
        for (const QString &line : QString::fromUtf8(statements.readAll()).split(u";\n"_s, Qt::SkipEmptyParts)) {
            if (!q.exec(line)) {
                m_error = line + u": "_s + q.lastError().text();
                // Leaves the loop instead of returning, so that the connection is still closed
                // below. The text in m_error then makes the result false.
                break;
            }
        }
    }
    Connection::close(name);
    return m_error.isEmpty();
}

// The login window goes before its database is dropped. The name is set only after the environment
// supplied a server, and that variable must still be set here. An embedded data file goes with the
// temporary folder.
TestShop::~TestShop()
{
    m_login.reset();
    if (!m_serverDatabase.isEmpty())
        TestServer::fromEnvironment()->dropDatabase(m_serverDatabase);
}

bool TestShop::makeEmbedded()
{
    IniFile ini(iniPath());
    ini.setValue(u"part1"_s, u"softname"_s, u"测试书店"_s);
    ini.setValue(u"part1"_s, u"abc"_s, u"a"_s);
    ini.setValue(u"part1"_s, u"csAccess"_s,
                 u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Persist Security Info=False;"
                 "Jet OLEDB:Database Password="_s + SecretBox::protect(DatabasePassword));
    ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, DefaultAdminPassword);
    Connection::Target target;
    // Must be the file that the settings above name as data.mdb, opened with the same password
    // that they hold in protected form.
    target.file = folder() + u"/data.mdb"_s;
    target.password = DatabasePassword;
    return makeDatabase(target, true);
}

bool TestShop::makePostgres()
{
    const auto server = TestServer::fromEnvironment();
    if (!server) {
        // Goes to m_skip and not m_error, so REQUIRE_SHOP skips the test instead of failing it.
        m_skip = u"RENTAVO_TEST_PG is not set: run the tests through ./rentavo test"_s;
        return false;
    }
    const auto name = server->createDatabase(&m_error);
    if (!name)
        return false;
    // Kept as soon as the database exists, so the destructor drops it even if a later step fails.
    m_serverDatabase = *name;
    m_serverConnection = server->connectionString(*name);
    const auto target = Connection::parse(m_serverConnection, folder(), &m_error);
    if (!target || !makeDatabase(*target, false))
        return false;
    IniFile ini(iniPath());
    ini.setValue(u"part1"_s, u"softname"_s, u"测试书店"_s);
    ini.setValue(u"part1"_s, u"abc"_s, u"s"_s);
    ini.setValue(u"part1"_s, u"csSql"_s, m_serverConnection);
    ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, DefaultAdminPassword);
    return true;
}

// Needs a shop that is ok(), since m_login is null otherwise. The boxes are found by type alone,
// so the first combo box must take the name and the first line edit the password.
bool TestShop::logIn(const QString &name, const QString &password)
{
    m_login->FormShow();
    m_login->findChild<QComboBox *>()->setEditText(name);
    m_login->findChild<QLineEdit *>()->setText(password);
    return m_login->login();
}

bool TestShop::logInWith(const QStringList &permissions)
{
    QString columns = u"AdminName, pwd"_s, marks = u"?, ?"_s;
    QVariantList values = {u"店员"_s, u"1"_s};
    // Column names cannot be bound, so they go into the SQL text, each with a mark and a true
    // value. Two permissions a and b give the columns "AdminName, pwd, a, b" and four marks.
    for (const QString &p : permissions) {
        columns += u", "_s + p;
        marks += u", ?"_s;
        values.append(true);
    }
    return exec(u"insert into 管理员 ("_s + columns + u") values ("_s + marks + u")"_s, values)
           && logIn(u"店员"_s, u"1"_s);
}

// Values are bound to the "?" marks in order. A failure is logged with its statement and returned
// as false, so the caller has to check the result.
bool TestShop::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Gives the first column of the first row. A failed statement and an empty result both log a
// warning and give an invalid QVariant, while a stored NULL comes back without a warning.
QVariant TestShop::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.value(0);
}

QString pdfText(const QString &pdf)
{
    QProcess text;
    // The "-" sends the text to standard output. If pdftotext cannot be started, the result is an
    // empty string.
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    text.waitForFinished(60000);
    // The PDF's text may give some characters as their compatibility forms (a radical for 金).
    return QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}
