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
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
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

OdbcEnvironment newEnvironment()
{
    SQLHANDLE handle = nullptr;
    if (!odbcSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
        throw QueryError("The ODBC driver manager could not start");
    OdbcEnvironment environment(handle);
    checkOdbc(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, handle, "to accept ODBC 3");
    return environment;
}

// One attempt with the connection string as it is; on failure the
// diagnostics say why.
OdbcDatabase connectOnce(SQLHENV environment, const std::string &connectionString, int loginTimeout,
                         OdbcDiagnostics &failure)
{
    SQLHANDLE handle = nullptr;
    checkOdbc(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle), SQL_HANDLE_ENV, environment,
              "to prepare a connection");
    // A server that never answers must not hold the program forever.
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

[[noreturn]] void connectFailed(const OdbcDiagnostics &failure, const std::string &shown)
{
    const std::string message =
        failure.message.empty() ? "The ODBC driver could not connect and said nothing more"
                                : failure.message;
    throw QueryError(QueryFailure::Connection, "Cannot connect to " + shown + ": " + message);
}

// A refused login, by the standard's SQLSTATE or by the words drivers use
// for it under another one (08001 from psqlODBC).
bool loginRefused(const OdbcDiagnostics &failure)
{
    if (failure.state == "28000" || failure.state == "28P01")
        return true;
    for (const char *words : {"password authentication failed", "no password supplied",
                              "Access denied for user"})
        if (failure.message.find(words) != std::string::npos)
            return true;
    return false;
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

class OdbcSession
{
public:
    OdbcSession(OdbcEnvironment environment, OdbcDatabase database, const ConnectionSettings &settings)
        : m_environment(std::move(environment)), m_database(std::move(database)),
          m_readTimeout(settings.readTimeout)
    {
        SQLUINTEGER extensions = 0;
        if (odbcSucceeded(SQLGetInfoW(handle(), SQL_GETDATA_EXTENSIONS, &extensions,
                                      sizeof extensions, nullptr)))
            m_reading.getDataAnyColumn = (extensions & SQL_GD_ANY_COLUMN) != 0;
        m_reading.stopped = &m_stopped;
        m_dbmsName = infoText(handle(), SQL_DBMS_NAME);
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

    void startRun() { m_stopped.store(false, std::memory_order_relaxed); }

    // Runs `sql` and returns its statement, standing on its first result.
    OdbcStatement execute(std::string_view sql)
    {
        SQLHANDLE handle = nullptr;
        checkOdbc(SQLAllocHandle(SQL_HANDLE_STMT, m_database.get(), &handle), SQL_HANDLE_DBC,
                  m_database.get(), "to prepare a statement");
        OdbcStatement statement(handle);
        // A driver without a query timeout of its own says so with 01S02
        // ("option value changed"), and gets a watch of ours instead.
        const bool driverTimesOut =
            m_readTimeout <= 0 ||
            SQLSetStmtAttr(handle, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(m_readTimeout)), 0) == SQL_SUCCESS;
        std::u16string wide = utf16FromUtf8(sql);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped.load(std::memory_order_relaxed))
                stopped();
            m_running = handle;
            m_timedOut = false;
        }
        SQLRETURN result;
        {
            std::optional<Watch> watch;
            if (!driverTimesOut)
                watch.emplace(*this);
            result = SQLExecDirectW(handle, reinterpret_cast<SQLWCHAR *>(wide.data()),
                                    SQLINTEGER(wide.size()));
            std::lock_guard lock(m_mutex);
            m_running = nullptr;
        }
        if (m_timedOut)
            throw QueryError("the database sent nothing for " + std::to_string(m_readTimeout) +
                             " seconds (a longer read timeout waits longer)");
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
            const SQLRETURN more = SQLMoreResults(statement);
            if (more == SQL_NO_DATA)
                break;
            checkOdbc(more, SQL_HANDLE_STMT, statement, "to read the next result");
        }
        SQLFreeStmt(statement, SQL_CLOSE);
    }

    void setAutocommit(bool on)
    {
        checkOdbc(SQLSetConnectAttr(handle(), SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                    0),
                  SQL_HANDLE_DBC, handle(), on ? "to commit each statement" : "to start a transaction");
    }

    void endTransaction(SQLSMALLINT completion)
    {
        checkOdbc(SQLEndTran(SQL_HANDLE_DBC, handle(), completion), SQL_HANDLE_DBC, handle(),
                  completion == SQL_COMMIT ? "to commit" : "to roll back");
    }

    void interrupt()
    {
        std::lock_guard lock(m_mutex);
        m_stopped.store(true, std::memory_order_relaxed);
        if (m_running)
            SQLCancel(m_running);
    }

    bool isAlive()
    {
        SQLUINTEGER dead = SQL_CD_FALSE;
        return !odbcSucceeded(SQLGetConnectAttr(handle(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) ||
               dead != SQL_CD_TRUE;
    }

private:
    // Cancels the running statement once the read timeout has passed, for a
    // driver that keeps no timeout itself; ends as soon as it goes.
    class Watch
    {
    public:
        explicit Watch(OdbcSession &session)
            : m_thread([this, &session] {
                  std::unique_lock lock(m_mutex);
                  if (m_done.wait_for(lock, std::chrono::seconds(session.m_readTimeout),
                                      [this] { return m_over; }))
                      return;
                  std::lock_guard sessionLock(session.m_mutex);
                  if (session.m_running) {
                      session.m_timedOut = true;
                      SQLCancel(session.m_running);
                  }
              })
        {
        }
        ~Watch()
        {
            {
                std::lock_guard lock(m_mutex);
                m_over = true;
            }
            m_done.notify_one();
            m_thread.join();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_done;
        bool m_over = false;
        std::thread m_thread; // last: it starts once the rest is there
    };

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
            if (m_stopped.load(std::memory_order_relaxed))
                stopped();
            throw;
        }
    }

    OdbcEnvironment m_environment;
    OdbcDatabase m_database;
    int m_readTimeout;
    std::string m_dbmsName;
    char m_quote = '"';
    bool m_transactions = true;
    OdbcReading m_reading;
    std::atomic<bool> m_stopped{false};
    std::mutex m_mutex; // guards m_running against interrupt() and the watch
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
    std::unique_ptr<Cursor> runLast(const std::string &statement, bool inTransaction) override
    {
        OdbcStatement ran = m_session.execute(statement);
        std::unique_ptr<Cursor> cursor = m_session.readResult(ran.get());
        ran.reset();
        if (inTransaction)
            commitSoFar();
        return cursor;
    }
    void undo(bool inTransaction) override
    {
        if (!inTransaction)
            return;
        try {
            m_session.endTransaction(SQL_ROLLBACK);
            m_session.setAutocommit(true);
        } catch (const QueryError &) {
            // The connection is gone or stopped; the database rolls back.
        }
    }
    std::string summary(std::string_view statement) override { return statementSummary(statement); }

private:
    OdbcSession &m_session;
};

class OdbcConnection : public Connection
{
public:
    explicit OdbcConnection(std::unique_ptr<OdbcSession> session) : m_session(std::move(session)) {}

    std::unique_ptr<Cursor> run(std::string_view statementText, ResultReading reading) override
    {
        m_session->startRun();
        const std::vector<std::string_view> statements =
            splitOdbcStatements(statementText, m_session->dbmsName());
        OdbcSteps steps(*m_session);
        return runStatements(statementText, statements, reading, steps);
    }
    std::vector<SchemaTable> readSchema() override
    {
        return readOdbcSchema(m_session->handle(), m_session->quote());
    }
    bool keptAcrossRuns() const override { return true; }
    bool isAlive() override { return m_session->isAlive(); }
    // SQLCancel is the one call ODBC allows on a statement another thread runs.
    void interrupt() override { m_session->interrupt(); }

private:
    std::unique_ptr<OdbcSession> m_session;
};

} // namespace

std::unique_ptr<Connection> openOdbcConnection(const OpenRequest &request)
{
    const std::string connectionString(odbcConnectionString(request.database));
    const std::string &redacted = request.shown;
    LoginPrompt *prompt = request.prompt;
    const int loginTimeout = request.settings.connectTimeout;
    OdbcEnvironment environment = newEnvironment();
    OdbcDiagnostics failure;
    OdbcDatabase database = connectOnce(environment.get(), connectionString, loginTimeout, failure);
    if (!database) {
        if (!prompt || !loginRefused(failure) || odbcHoldsPassword(connectionString))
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
        database = connectOnce(environment.get(), withLogin.text, loginTimeout, failure);
        if (!database) {
            prompt->loginFailed(redacted);
            connectFailed(failure, redacted);
        }
    }
    auto session = std::make_unique<OdbcSession>(std::move(environment), std::move(database),
                                                 request.settings);
    return std::make_unique<OdbcConnection>(std::move(session));
}
