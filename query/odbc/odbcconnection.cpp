// The ODBC engine: connecting (with a login when the driver says one failed
// and none was given), and running statement text.
//
// A text of several statements runs as one transaction where the driver
// allows it, so that a failure anywhere undoes what the database can undo;
// from a statement that manages transactions itself on, the rest runs as
// written. The last statement's result is read whole as it comes (see
// odbcresult.h): the statement runs once, and its rows are counted and kept
// for every reader.
#include "query/odbc/odbcconnection.h"

#include "query/loginprompt.h"
#include "query/odbc/odbcdiagnostics.h"
#include "query/odbc/odbcdsn.h"
#include "query/odbc/odbchandles.h"
#include "query/odbc/odbcresult.h"
#include "query/odbc/odbcschema.h"
#include "query/odbc/odbcstatements.h"
#include "query/odbc/odbcstring.h"
#include "query/odbc/odbctext.h"
#include "query/queryerror.h"
#include "query/statementloop.h"
#include "query/statementtext.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

[[noreturn]] void stopped()
{
    throw QueryError("Stopped: the statement was cancelled");
}

// A connection string's password overwritten before its memory is let go.
struct SecretString
{
    std::string text;
    ~SecretString() { std::fill(text.begin(), text.end(), '\0'); }
};

struct SecretWide
{
    std::u16string text;
    ~SecretWide() { std::fill(text.begin(), text.end(), u'\0'); }
};

// The driver manager's environment, shared by the connection and any
// connect or read left behind on a thread of its own: it is freed after the
// last of them.
using SharedEnvironment = std::shared_ptr<void>;

SharedEnvironment newEnvironment()
{
    SQLHANDLE handle = nullptr;
    if (!odbcSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
        throw QueryError("The ODBC driver manager could not start");
    OdbcEnvironment environment(handle);
    checkOdbc(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, handle, "to accept ODBC 3");
    return SharedEnvironment(std::move(environment));
}

// One attempt with the connection string as it is; on failure the
// diagnostics say why.
OdbcDatabase connectOnce(SQLHENV environment, const std::string &connectionString, int loginTimeout,
                         OdbcDiagnostics &failure)
{
    SQLHANDLE handle = nullptr;
    checkOdbc(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle), SQL_HANDLE_ENV, environment,
              "to prepare a connection");
    // Drivers that keep a login timeout (psqlODBC) then end the attempt
    // themselves, with their own words.
    SQLSetConnectAttr(handle, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeout)), 0);
    SecretWide wide{utf16FromUtf8(connectionString)};
    const SQLRETURN result = SQLDriverConnectW(
        handle, nullptr, reinterpret_cast<SQLWCHAR *>(wide.text.data()),
        SQLSMALLINT(std::min<std::size_t>(wide.text.size(), SHRT_MAX)), nullptr, 0, nullptr,
        SQL_DRIVER_NOPROMPT);
    if (odbcSucceeded(result))
        return OdbcDatabase(handle);
    failure = odbcDiagnostics(SQL_HANDLE_DBC, handle);
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
    return nullptr;
}

// An attempt that may outlive the wait for it: the thread making it and the
// one waiting share this, and whoever is last lets it go.
struct ConnectAttempt
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    OdbcDatabase database;
    OdbcDiagnostics failure;
    std::exception_ptr error;
};

// connectOnce() bounded by `seconds`, whatever the driver does with its
// login timeout (MariaDB Connector/ODBC waits for a silent server for ever).
// SQLDriverConnect cannot be interrupted, so the attempt runs on a thread of
// its own; one still running after `seconds` is left to end when the driver
// returns, with the environment kept alive for it, and the connection it may
// still make is closed then. False when it was left.
bool connectWithin(const SharedEnvironment &environment, const std::string &connectionString,
                   int seconds, OdbcDatabase &database, OdbcDiagnostics &failure)
{
    auto attempt = std::make_shared<ConnectAttempt>();
    std::thread([attempt, environment, text = SecretString{connectionString}, seconds] {
        OdbcDiagnostics failure;
        OdbcDatabase database;
        std::exception_ptr error;
        try {
            database = connectOnce(environment.get(), text.text, seconds, failure);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(attempt->mutex);
        attempt->finished = true;
        if (attempt->abandoned)
            return; // the connection, if any, is closed here, before the environment
        attempt->database = std::move(database);
        attempt->failure = std::move(failure);
        attempt->error = error;
        attempt->done.notify_one();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, std::chrono::seconds(seconds),
                                [&] { return attempt->finished; })) {
        attempt->abandoned = true;
        return false;
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    database = std::move(attempt->database);
    failure = std::move(attempt->failure);
    return true;
}

[[noreturn]] void connectFailed(const OdbcDiagnostics &failure, const std::string &shown)
{
    const std::string message =
        failure.message.empty() ? "The ODBC driver could not connect and said nothing more"
                                : failure.message;
    throw QueryError(QueryFailure::Connection, "Cannot connect to " + shown + ": " + message);
}

[[noreturn]] void notAnswered(const std::string &shown, int seconds)
{
    throw QueryError(QueryFailure::Connection,
                     "the database server at " + shown + " did not answer within " +
                         std::to_string(seconds) +
                         " seconds (CONN_TIMEOUT, or connect_timeout in pqopt, in the string "
                         "or the DSN allows longer)");
}

// A refused login, by the standard's SQLSTATE or by the words drivers use
// for it under another one (08001 from psqlODBC). MariaDB's "Access denied
// for user 'u'@'h' to database 'd'" is a database the user may not use,
// whatever the password.
bool loginRefused(const OdbcDiagnostics &failure)
{
    if (failure.state == "28000" || failure.state == "28P01")
        return true;
    for (const char *words : {"password authentication failed", "no password supplied"})
        if (failure.message.find(words) != std::string::npos)
            return true;
    return failure.message.find("Access denied for user") != std::string::npos &&
           failure.message.find("' to database '") == std::string::npos;
}

// A whole number of seconds greater than 0, or 0.
int positiveSeconds(std::string_view text)
{
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size() && seconds > 0 ? seconds : 0;
}

// How long a connect may wait: the driver's own timeout where the string or
// its DSN gives one (MariaDB Connector/ODBC's CONN_TIMEOUT; libpq's
// connect_timeout in psqlODBC's pqopt), else `fallback`.
int connectSeconds(const std::vector<OdbcAttribute> &attributes, int fallback)
{
    if (const std::optional<std::string> value = odbcAttribute(attributes, "CONN_TIMEOUT"))
        if (const int seconds = positiveSeconds(*value))
            return seconds;
    if (const std::optional<std::string> options = odbcAttribute(attributes, "pqopt")) {
        // libpq's keyword=value pairs, parted by blanks.
        const std::string_view text = *options;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
            const std::string_view pair = text.substr(at, end - at);
            if (pair.substr(0, 16) == "connect_timeout=")
                if (const int seconds = positiveSeconds(pair.substr(16)))
                    return seconds;
            at = end + 1;
        }
    }
    return fallback;
}

std::string infoText(SQLHDBC database, SQLUSMALLINT info)
{
    char16_t text[256] = {};
    SQLSMALLINT length = 0;
    if (!odbcSucceeded(SQLGetInfoW(database, info, text, sizeof text, &length)))
        return {};
    return utf8FromUtf16(std::u16string_view(text, std::min<std::size_t>(std::size_t(length) / 2,
                                                                         std::size(text) - 1)));
}

// BEGIN, COMMIT, ROLLBACK, START TRANSACTION, SAVEPOINT, RELEASE, END.
bool managesTransactions(std::string_view statement)
{
    const std::string words = leadingWords(statement, 2);
    const std::string first = words.substr(0, words.find(' '));
    if (words == "BEGIN NOT")
        return false; // a block of statements
    for (const char *word : {"BEGIN", "COMMIT", "ROLLBACK", "START", "SAVEPOINT", "RELEASE", "END"})
        if (first == word)
            return true;
    return false;
}

// What a read timeout ends a run with.
[[noreturn]] void sentNothing(int seconds)
{
    throw QueryError("the database sent nothing for " + std::to_string(seconds) +
                     " seconds (a longer read timeout waits longer)");
}

// How long a driver that was cancelled for a read timeout has to return
// before the run is given up and left to it.
constexpr std::chrono::seconds kCancelGrace{5};

class OdbcSession : public std::enable_shared_from_this<OdbcSession>
{
public:
    OdbcSession(SharedEnvironment environment, OdbcDatabase database,
                const ConnectionSettings &settings)
        : m_environment(std::move(environment)), m_database(std::move(database)),
          m_readTimeout(settings.readTimeout)
    {
        SQLUINTEGER extensions = 0;
        if (odbcSucceeded(SQLGetInfoW(handle(), SQL_GETDATA_EXTENSIONS, &extensions,
                                      sizeof extensions, nullptr)))
            m_reading.getDataAnyColumn = (extensions & SQL_GD_ANY_COLUMN) != 0;
        m_reading.stopped = &m_stopped;
        m_reading.heard = &m_heard;
        m_dbmsName = infoText(handle(), SQL_DBMS_NAME);
        m_reading.driver = odbcDriverNamed(infoText(handle(), SQL_DRIVER_NAME));
        const std::string quote = infoText(handle(), SQL_IDENTIFIER_QUOTE_CHAR);
        m_quote = quote.size() == 1 && quote[0] != ' ' ? quote[0] : '"';
        SQLUSMALLINT transactions = SQL_TC_NONE;
        SQLGetInfoW(handle(), SQL_TXN_CAPABLE, &transactions, sizeof transactions, nullptr);
        m_transactions = transactions != SQL_TC_NONE;
    }

    SQLHDBC handle() const { return m_database.get(); }
    const std::string &dbmsName() const { return m_dbmsName; }
    char quote() const { return m_quote; }
    bool hasTransactions() const { return m_transactions; }
    int readTimeout() const { return m_readTimeout; }

    void startRun()
    {
        m_stopped.store(false, std::memory_order_relaxed);
        std::lock_guard lock(m_mutex);
        m_timedOut = false;
    }

    // Runs `sql` and returns its statement, standing on its first result.
    OdbcStatement execute(std::string_view sql)
    {
        SQLHANDLE handle = nullptr;
        checkOdbc(SQLAllocHandle(SQL_HANDLE_STMT, m_database.get(), &handle), SQL_HANDLE_DBC,
                  m_database.get(), "to prepare a statement");
        OdbcStatement statement(handle);
        std::u16string wide = utf16FromUtf8(sql);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped.load(std::memory_order_relaxed))
                stopped();
            m_running = handle;
        }
        hearing();
        const SQLRETURN result = SQLExecDirectW(handle, reinterpret_cast<SQLWCHAR *>(wide.data()),
                                                SQLINTEGER(wide.size()));
        {
            std::lock_guard lock(m_mutex);
            m_running = nullptr;
        }
        if (timedOut())
            sentNothing(m_readTimeout);
        if (m_stopped.load(std::memory_order_relaxed))
            stopped();
        // SQL_NO_DATA: a searched UPDATE or DELETE that met no row.
        if (result != SQL_NO_DATA)
            checkOdbc(result, SQL_HANDLE_STMT, handle, "to run the statement");
        return statement;
    }

    // The first result with columns, read whole; or, when there is none,
    // how many rows the statement changed.
    std::unique_ptr<Cursor> readResult(SQLHSTMT statement)
    {
        for (;;) {
            SQLSMALLINT columns = 0;
            checkOdbc(SQLNumResultCols(statement, &columns), SQL_HANDLE_STMT, statement,
                      "to read the result");
            if (columns > 0) {
                std::unique_ptr<Cursor> cursor = keepResult(statement);
                finishResults(statement);
                return cursor;
            }
            SQLLEN changes = -1;
            SQLRowCount(statement, &changes);
            hearing();
            const SQLRETURN more = SQLMoreResults(statement);
            if (more == SQL_NO_DATA)
                return odbcChangeResult(changes);
            checkOdbc(more, SQL_HANDLE_STMT, statement, "to read the next result");
        }
    }

    // Passes over the results a statement has left, so that its errors are
    // heard and the connection is free.
    void finishResults(SQLHSTMT statement)
    {
        for (;;) {
            hearing();
            const SQLRETURN more = SQLMoreResults(statement);
            if (more == SQL_NO_DATA)
                break;
            checkOdbc(more, SQL_HANDLE_STMT, statement, "to read the next result");
        }
        SQLFreeStmt(statement, SQL_CLOSE);
    }

    void setAutocommit(bool on)
    {
        m_inTransaction = !on;
        hearing();
        checkOdbc(SQLSetConnectAttr(handle(), SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                    0),
                  SQL_HANDLE_DBC, handle(), on ? "to commit each statement" : "to start a transaction");
    }

    // True while a run's transaction is open (autocommit is off).
    bool inTransaction() const { return m_inTransaction; }

    // Ends the run's transaction, if one is open; a rollback never throws.
    void endRun(RunEnd end)
    {
        if (!m_inTransaction || abandoned())
            return;
        if (end == RunEnd::Commit) {
            endTransaction(SQL_COMMIT);
            setAutocommit(true);
            return;
        }
        try {
            endTransaction(SQL_ROLLBACK);
            setAutocommit(true);
        } catch (const QueryError &) {
            // The connection is gone or stopped; the database rolls back.
        }
    }

    void endTransaction(SQLSMALLINT completion)
    {
        hearing();
        checkOdbc(SQLEndTran(SQL_HANDLE_DBC, handle(), completion), SQL_HANDLE_DBC, handle(),
                  completion == SQL_COMMIT ? "to commit" : "to roll back");
    }

    void interrupt()
    {
        m_stopped.store(true, std::memory_order_relaxed);
        cancelRunning();
    }

    // The read timeout has passed with nothing heard: the running statement
    // is cancelled, and the run fails with sentNothing() when the driver
    // returns.
    void timeOut()
    {
        {
            std::lock_guard lock(m_mutex);
            m_timedOut = true;
        }
        cancelRunning();
    }

    // The run goes on without anyone waiting for it: it stops where it next
    // looks, and the connection is not used again.
    void abandon()
    {
        m_abandoned.store(true);
        m_stopped.store(true, std::memory_order_relaxed);
    }
    bool abandoned() const { return m_abandoned.load(); }
    // True once timeOut() was called in this run.
    bool timedOut()
    {
        std::lock_guard lock(m_mutex);
        return m_timedOut;
    }

    // The steady clock when the run last called the driver for something
    // the database sends.
    std::chrono::steady_clock::time_point lastHeard() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_heard.load(std::memory_order_relaxed)));
    }

    bool isAlive()
    {
        // A driver still busy with a run given up on is not asked.
        if (abandoned())
            return false;
        SQLUINTEGER dead = SQL_CD_FALSE;
        return !odbcSucceeded(SQLGetConnectAttr(handle(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) ||
               dead != SQL_CD_TRUE;
    }

private:
    void hearing()
    {
        m_heard.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                      std::memory_order_relaxed);
    }

    // SQLCancel on the running statement, from a thread of its own: a driver
    // may take its time over it (MariaDB Connector/ODBC connects again to
    // send KILL QUERY), and whoever asks must not wait for that. The lock
    // keeps the statement from being freed under the call.
    void cancelRunning()
    {
        std::thread([self = shared_from_this()] {
            std::lock_guard lock(self->m_mutex);
            if (self->m_running)
                SQLCancel(self->m_running);
        }).detach();
    }

    std::unique_ptr<Cursor> keepResult(SQLHSTMT statement)
    {
        {
            std::lock_guard lock(m_mutex);
            m_running = statement;
        }
        struct Done
        {
            OdbcSession &session;
            ~Done()
            {
                std::lock_guard lock(session.m_mutex);
                session.m_running = nullptr;
            }
        } done{*this};
        try {
            return keepOdbcResult(statement, m_reading);
        } catch (const QueryError &) {
            if (timedOut())
                sentNothing(m_readTimeout);
            if (m_stopped.load(std::memory_order_relaxed))
                stopped();
            throw;
        }
    }

    SharedEnvironment m_environment;
    OdbcDatabase m_database;
    int m_readTimeout;
    std::string m_dbmsName;
    char m_quote = '"';
    bool m_transactions = true;
    bool m_inTransaction = false;
    OdbcReading m_reading;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<std::chrono::steady_clock::rep> m_heard{0};
    std::mutex m_mutex; // guards m_running and m_timedOut
    SQLHSTMT m_running = nullptr;
    bool m_timedOut = false;
};

class OdbcSteps final : public StatementSteps
{
public:
    explicit OdbcSteps(OdbcSession &session) : m_session(session) {}

    bool begin(std::size_t count) override
    {
        if (count < 2 || !m_session.hasTransactions())
            return false;
        m_session.setAutocommit(false);
        return true;
    }
    bool leavesTransactions(std::string_view statement) override
    {
        return managesTransactions(statement);
    }
    void commitSoFar() override
    {
        m_session.endTransaction(SQL_COMMIT);
        m_session.setAutocommit(true);
    }
    void runForEffect(std::string_view statement) override
    {
        OdbcStatement ran = m_session.execute(statement);
        m_session.finishResults(ran.get());
    }
    bool readyLast(std::string_view last, std::size_t, bool inTransaction) override
    {
        if (inTransaction && managesTransactions(last)) {
            commitSoFar();
            return false;
        }
        return inTransaction;
    }
    // Preparing a statement tells nothing for sure with every driver (some
    // run it to learn its columns): the result says.
    bool givesNoResult(const std::string &) override { return false; }
    std::unique_ptr<Cursor> runLast(const std::string &statement, bool) override
    {
        // The result is kept whole; the transaction stays open until the
        // run ends (Connection::endRun).
        OdbcStatement ran = m_session.execute(statement);
        return m_session.readResult(ran.get());
    }
    void undo(bool) override { m_session.endRun(RunEnd::RollBack); }
    std::string summary(std::string_view statement) override { return statementSummary(statement); }

private:
    OdbcSession &m_session;
};

std::unique_ptr<Cursor> runText(OdbcSession &session, std::string_view text, ResultReading reading)
{
    const std::vector<std::string_view> statements = splitOdbcStatements(text, session.dbmsName());
    OdbcSteps steps(session);
    return runStatements(text, statements, reading, steps);
}

// A run's outcome, shared by the thread that makes it and the one waiting.
struct WatchedRun
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::unique_ptr<Cursor> cursor;
    std::exception_ptr error;
};

// runText() under the read timeout: the run is on a thread of its own, and
// this one watches it. Each call that waits on the database (running a
// statement, each fetch, each piece of a value) restarts the watch; one that
// hears nothing for the timeout is cancelled. A driver that does not return
// even then (it waits on a socket SQLCancel does not touch, as psqlODBC
// between fetches and MariaDB Connector/ODBC reading a result do when the
// server has stopped) is left to return when it will, owning the session,
// and the run fails all the same.
std::unique_ptr<Cursor> runWatched(const std::shared_ptr<OdbcSession> &session, std::string text,
                                   ResultReading reading)
{
    auto run = std::make_shared<WatchedRun>();
    std::thread([run, session, text = std::move(text), reading] {
        std::unique_ptr<Cursor> cursor;
        std::exception_ptr error;
        try {
            cursor = runText(*session, text, reading);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(run->mutex);
        run->finished = true;
        run->cursor = std::move(cursor);
        run->error = error;
        run->done.notify_one();
    }).detach();
    const auto timeout = std::chrono::seconds(session->readTimeout());
    const auto finished = [&] { return run->finished; };
    std::unique_lock lock(run->mutex);
    for (auto watched = std::chrono::steady_clock::now();;) {
        watched = std::max(watched, session->lastHeard());
        if (run->done.wait_until(lock, watched + timeout, finished))
            break;
        if (session->lastHeard() > watched)
            continue;
        session->timeOut();
        if (run->done.wait_for(lock, kCancelGrace, finished))
            break;
        session->abandon();
        sentNothing(session->readTimeout());
    }
    if (run->error && session->timedOut()) {
        // Whatever the cancelled call said, if it said anything.
        try {
            std::rethrow_exception(run->error);
        } catch (const QueryError &error) {
            if (std::string_view(error.what()).find("sent nothing") == std::string_view::npos)
                sentNothing(session->readTimeout());
            throw;
        }
    }
    if (run->error)
        std::rethrow_exception(run->error);
    return std::move(run->cursor);
}

class OdbcConnection : public Connection
{
public:
    explicit OdbcConnection(std::shared_ptr<OdbcSession> session) : m_session(std::move(session)) {}
    // A run never ended keeps nothing; a driver refuses to disconnect with
    // a transaction open.
    ~OdbcConnection() override { m_session->endRun(RunEnd::RollBack); }

    std::unique_ptr<Cursor> run(std::string_view statementText, ResultReading reading) override
    {
        if (m_session->abandoned())
            throw QueryError(QueryFailure::Connection,
                             "the connection was given up after the database fell silent; "
                             "connect again");
        m_session->endRun(RunEnd::RollBack);
        m_session->startRun();
        if (m_session->readTimeout() <= 0)
            return runText(*m_session, statementText, reading);
        return runWatched(m_session, std::string(statementText), reading);
    }
    void endRun(RunEnd end) override { m_session->endRun(end); }
    std::vector<SchemaTable> readSchema() override
    {
        return readOdbcSchema(m_session->handle(), m_session->quote());
    }
    bool keptAcrossRuns() const override { return true; }
    bool isAlive() override { return m_session->isAlive(); }
    // SQLCancel is the one call ODBC allows on a statement another thread runs.
    void interrupt() override { m_session->interrupt(); }

private:
    std::shared_ptr<OdbcSession> m_session;
};

} // namespace

std::unique_ptr<Connection> openOdbcConnection(const OpenRequest &request)
{
    const std::string connectionString(odbcConnectionString(request.database));
    const std::string &redacted = request.shown;
    LoginPrompt *prompt = request.prompt;
    // What the driver reads: the string, and its DSN in odbc.ini.
    std::vector<OdbcAttribute> attributes;
    try {
        attributes = odbcEffectiveAttributes(connectionString);
    } catch (const QueryError &) {
        attributes = odbcAttributes(connectionString); // the driver cannot read it either
    }
    const int seconds = connectSeconds(attributes, request.settings.connectTimeout);
    SharedEnvironment environment = newEnvironment();
    const auto attempt = [&](const std::string &text, OdbcDiagnostics &failure) {
        const auto start = std::chrono::steady_clock::now();
        OdbcDatabase database;
        if (!connectWithin(environment, text, seconds, database, failure) ||
            (!database &&
             std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)))
            notAnswered(redacted, seconds);
        return database;
    };
    OdbcDiagnostics failure;
    OdbcDatabase database = attempt(connectionString, failure);
    if (!database) {
        // The string's password, even an empty one ("PWD=;"), is the one
        // meant; an empty Password= in odbc.ini is a form left blank.
        const auto fromDsn =
            attributes.begin() +
            std::ptrdiff_t(std::min(odbcAttributes(connectionString).size(), attributes.size()));
        const bool passwordGiven =
            odbcHoldsPassword(connectionString) ||
            std::any_of(fromDsn, attributes.end(), [](const OdbcAttribute &attribute) {
                return isOdbcPasswordKey(attribute.key) && !attribute.value.empty();
            });
        if (!prompt || !loginRefused(failure) || passwordGiven)
            connectFailed(failure, redacted);
        const std::optional<std::string> user = odbcUser(connectionString);
        std::optional<Login> login = user ? prompt->askPassword(redacted, *user)
                                          : prompt->askLogin(redacted, [] {
                                                const char *name = std::getenv("USER");
                                                return std::string(name ? name : "");
                                            }());
        if (!login)
            connectFailed(failure, redacted);
        SecretString withLogin{odbcWithLogin(connectionString, login->user, login->password)};
        std::fill(login->password.begin(), login->password.end(), '\0');
        database = attempt(withLogin.text, failure);
        if (!database) {
            prompt->loginFailed(redacted);
            connectFailed(failure, redacted);
        }
    }
    auto session = std::make_shared<OdbcSession>(std::move(environment), std::move(database),
                                                 request.settings);
    return std::make_unique<OdbcConnection>(std::move(session));
}
