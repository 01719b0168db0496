#pragma once

#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Spreadsheet.h"
#include "system/LgUt.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

// Records every message box while alive and answers questions from a queue (No when empty).
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    void answer(bool yes) { m_answers.append(yes); }
    QStringList texts() const;
    QString last() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    const QList<Messages::Shown> &shown() const { return m_shown; }
    void clear() { m_shown.clear(); }
    // Runs the action while each box is "open" (before its question is answered).
    void whileShown(std::function<void(const Messages::Shown &)> action) { m_whileShown = std::move(action); }
    // From now on notes every box shown while a transaction is open on the connection: such a box
    // would keep the write lock held until the operator closes it.
    void watchTransactions(const QSqlDatabase &db) { m_watched = db; }
    const QStringList &shownInTransaction() const { return m_inTransaction; }

private:
    QList<Messages::Shown> m_shown;
    QList<bool> m_answers;
    std::function<void(const Messages::Shown &)> m_whileShown;
    QSqlDatabase m_watched;
    QStringList m_inTransaction;
};

// Takes the place of the modal loop while alive: each modal window is handed to the next queued
// action (or just recorded and rejected when none is queued).
class ModalLog
{
public:
    ModalLog();
    ~ModalLog();

    void onNext(std::function<int(QDialog *)> action) { m_actions.append(std::move(action)); }
    // Class names of the windows shown, in order.
    const QStringList &opened() const { return m_opened; }

private:
    QList<std::function<int(QDialog *)>> m_actions;
    QStringList m_opened;
};

// The program's clock stopped at the given moment while alive.
struct StoppedClock
{
    explicit StoppedClock(const QDateTime &at) { set(at); }
    ~StoppedClock() { Clock::setSource({}); }
    void set(const QDateTime &at) { Clock::setSource([at] { return at; }); }
};

// Stands in for the desktop's spreadsheet program while alive: there is one (unless not present),
// and it records the workbooks it is asked to open.
class FakeSpreadsheet
{
public:
    explicit FakeSpreadsheet(bool present = true)
    {
        Spreadsheet::setProgram({[present] { return present; }, [this](const QString &file) {
                                     opened.append(file);
                                     return true;
                                 }});
    }
    ~FakeSpreadsheet() { Spreadsheet::setProgram({}); }
    QStringList opened;
};

// The text of a PDF file as pdftotext reads it (with its layout), in compatibility form.
QString pdfText(const QString &pdf);

// Points the per-user key file at a folder of the test run, never the tester's own.
void isolateUserConfig();

// A fresh installation for one test: its own folder with de.ini and a fresh database on the given
// engine ("embedded": an encrypted data file; "postgres": a new database on the test server), and a
// login window on it that has done its start-up.
class TestShop
{
public:
    static inline const QString DefaultAdminPassword = QStringLiteral("8888");
    static inline const QString DatabasePassword = QStringLiteral("864209753");

    // QTest data rows: one per engine.
    static void addEngineRows();

    explicit TestShop(const QString &engine);
    // A shop whose database an older program made: the statements of the file (one a line, each
    // ending in ';') instead of this program's schema, with no rows. The login window opens it.
    TestShop(const QString &engine, const QString &olderSchemaFile);
    ~TestShop();

    // Empty when the shop is usable; why it is not otherwise (QSKIP when the server is not there).
    const QString &skipReason() const { return m_skip; }
    const QString &error() const { return m_error; }
    bool ok() const { return m_error.isEmpty() && m_skip.isEmpty(); }

    QString folder() const { return m_dir.path(); }
    QString iniPath() const { return m_dir.path() + QStringLiteral("/de.ini"); }
    TLgFm *loginWindow() const { return m_login.get(); }
    QSqlDatabase db() const { return Session::db(); }
    bool isPostgres() const { return m_engine == QStringLiteral("postgres"); }

    // Logs in through the login window's boxes and button.
    bool logIn(const QString &name = QStringLiteral("超级管理员"),
               const QString &password = DefaultAdminPassword);
    // Adds the account 店员 (password "1") holding just these permission columns, and logs in as it.
    bool logInWith(const QStringList &permissions);
    // Runs one statement with bound values; fails the test on error.
    bool exec(const QString &sql, const QVariantList &values = {});
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    // The server's connection string and database name (postgres engine only).
    const QString &serverConnectionString() const { return m_serverConnection; }

private:
    bool makeEmbedded();
    bool makePostgres();
    bool makeDatabase(const Connection::Target &target, bool createFile);
    void startUp();

    QString m_engine;
    QString m_olderSchemaFile;
    QTemporaryDir m_dir;
    QString m_skip;
    QString m_error;
    QString m_serverDatabase;
    QString m_serverConnection;
    std::unique_ptr<TLgFm> m_login;
};

// A test that needs a shop: skips when its engine is missing, fails when it could not be made.
#define REQUIRE_SHOP(shop)                                                                         \
    do {                                                                                           \
        if (!(shop).skipReason().isEmpty())                                                        \
            QSKIP(qPrintable((shop).skipReason()));                                                \
        QVERIFY2((shop).ok(), qPrintable((shop).error()));                                         \
    } while (false)

// A second counter on the shop's database, on a connection of its own made on the calling thread.
class SecondCounter
{
public:
    explicit SecondCounter(const TestShop &shop, const QString &name = QStringLiteral("second counter"));
    ~SecondCounter();
    SecondCounter(const SecondCounter &) = delete;
    SecondCounter &operator=(const SecondCounter &) = delete;

    bool ok() const { return m_db.isOpen(); }
    const QString &error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }
    // Runs the statement; false with error() saying why.
    bool exec(const QString &sql);

private:
    QString m_name;
    QString m_error;
    QSqlDatabase m_db;
};

// Another counter's write: the statement run on a connection of its own to the shop's database and
// committed at once. The database's error; empty when it is stored. On PostgreSQL it waits for a lock
// at most two seconds (the data file waits its busy time), so a lock held elsewhere makes it fail
// rather than hang.
QString writeAsAnotherCounter(const TestShop &shop, const QString &statement);

// Another counter writes (writeAsAnotherCounter) while the first box that is no question is open;
// what that write met.
class WriteWhileShown
{
public:
    WriteWhileShown(MessageLog &messages, const TestShop &shop, const QString &statement);
    ~WriteWhileShown();

    bool written = false;
    QString error;

private:
    MessageLog &m_messages;
};

// The test server from the environment of the test command: "host=...;port=...;user=...".
struct TestServer
{
    QString host;
    int port = 5432;
    QString user;
    static std::optional<TestServer> fromEnvironment();
    // A new empty database on it; its name.
    std::optional<QString> createDatabase(QString *error) const;
    void dropDatabase(const QString &name) const;
    QString connectionString(const QString &database) const;
};
