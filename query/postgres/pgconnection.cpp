// The PostgreSQL engine: connecting (with a login when the server asks for
// one) and running statement text.
//
// The whole statement text runs in one REPEATABLE READ transaction: the
// statements before the last one by one, the last through a server-side
// cursor that reads in the transaction's snapshot. Nothing outlives the
// transaction (settings are SET LOCAL, the cursor is not WITH HOLD, no
// statement is prepared by name), so the engine works through a pooler that
// hands out server connections per transaction, and it writes nothing of its
// own, so it works on a read-only standby. The transaction ends when the run
// does (Connection::endRun): committed once the result was taken whole,
// rolled back otherwise. A failure anywhere in the text rolls it back at once. A text
// that manages its own transactions (BEGIN, COMMIT, SAVEPOINT...) runs as
// written from the first such statement on; its last statement still gets
// a transaction of the engine's when none is open, for its cursor.
#include "query/postgres/pgconnection.h"

#include "query/loginprompt.h"
#include "query/postgres/pgaddress.h"
#include "query/postgres/pgcursor.h"
#include "query/postgres/pgschema.h"
#include "query/postgres/pgstatements.h"
#include "query/queryerror.h"
#include "query/statementloop.h"
#include "query/statementtext.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <memory>
#include <vector>

namespace {

struct ConninfoFree
{
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};

// How long a connection attempt may wait for the server: what the address
// or PGCONNECT_TIMEOUT says, otherwise the engine's bound, so that a server that
// accepts and never answers cannot hold the program forever. Throws
// "invalid database address: ..." when libpq cannot read the address; its
// own message would quote the faulty part, a password among them.
struct ConnectTarget
{
    std::string timeout;    // seconds, as libpq reads it
    bool ownTimeout = true; // the address and the environment set none
    bool namesUser = false; // the address says which user logs in
};

ConnectTarget readTarget(const std::string &database, const OpenRequest &request)
{
    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoFree> options(
        PQconninfoParse(database.c_str(), &error));
    PQfreemem(error);
    if (!options)
        throw QueryError("invalid database address: " + request.shown);
    ConnectTarget target{std::to_string(request.settings.connectTimeout), true};
    bool timeoutGiven = false;
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        const std::string_view keyword = option->keyword;
        if (!option->val || !*option->val)
            continue;
        if (keyword == "connect_timeout") {
            target = ConnectTarget{option->val, false};
            timeoutGiven = true;
        } else if (keyword == "user") {
            target.namesUser = true;
        }
    }
    if (const char *environment = std::getenv("PGCONNECT_TIMEOUT");
        !timeoutGiven && environment && *environment) {
        target.timeout = environment;
        target.ownTimeout = false;
    }
    return target;
}

// Connects with `database` expanded by libpq (URI, keywords, service files,
// environment and defaults all apply), then the login's user and password.
PgConnPtr connectOnce(const std::string &database, const ConnectTarget &target, const Login *login)
{
    std::vector<const char *> keys, values;
    // Before dbname, so that a timeout the address gives wins.
    if (target.ownTimeout) {
        keys.push_back("connect_timeout");
        values.push_back(target.timeout.c_str());
    }
    keys.insert(keys.end(), {"dbname", "fallback_application_name"});
    values.insert(values.end(), {database.c_str(), "zarno"});
    if (login) {
        keys.insert(keys.end(), {"user", "password"});
        values.insert(values.end(), {login->user.c_str(), login->password.c_str()});
    }
    // The cells are parsed as UTF-8 whatever the string asks for.
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PgConnPtr(PQconnectdbParams(keys.data(), values.data(), 1));
}

// The failures libpq's message lists, one for each address it tried in turn
// (a host list, or a name with several addresses), without the hints that
// follow one on lines of their own.
std::vector<std::string> attemptFailures(const std::string &message)
{
    std::vector<std::string> failures;
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        if (end > start && message[start] != '\t')
            failures.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return failures;
}

// libpq's message never quotes a password to the user; a server that did
// not answer in time is named with the time it was given. libpq gives each
// address the whole timeout, so a list of silent hosts waits for each in
// turn: the line says the whole wait, and what became of each address.
[[noreturn]] void connectFailed(PGconn *conn, const std::string &shown, const ConnectTarget &target,
                                std::chrono::steady_clock::duration waited)
{
    const std::string message = pgErrorMessage(conn, nullptr);
    int seconds = 0;
    std::from_chars(target.timeout.data(), target.timeout.data() + target.timeout.size(), seconds);
    const std::vector<std::string> failures = attemptFailures(message);
    const auto silent =
        std::count_if(failures.begin(), failures.end(), [](const std::string &failure) {
            return failure.find("timeout expired") != std::string::npos;
        });
    if (failures.size() > 1 && silent > 0) {
        const int perAddress = std::max(seconds, 2); // libpq's least
        std::string each;
        for (const std::string &failure : failures)
            each += (each.empty() ? "" : "; ") + failure;
        const std::string wait = silent == 1
                                     ? std::to_string(perAddress) + " seconds"
                                     : std::to_string(perAddress * silent) + " seconds, " +
                                           std::to_string(perAddress) + " seconds for each of " +
                                           std::to_string(silent) + " hosts";
        throw QueryError("the database servers at " + shown + " did not answer within " + wait +
                         " (connect_timeout in the address or PGCONNECT_TIMEOUT allows longer): " +
                         each);
    }
    const bool timedOut = message.find("timeout expired") != std::string::npos ||
                          (seconds > 0 && waited >= std::chrono::seconds(seconds));
    if (timedOut)
        throw QueryError("the database server at " + shown + " did not answer within " +
                         std::to_string(std::max(seconds, 2)) +
                         " seconds (connect_timeout in the address or PGCONNECT_TIMEOUT "
                         "allows longer)");
    throw QueryError(message);
}

// `shown` (the address without its password) without the parameters libpq
// never sees; as it is when it cannot be read so (already cut for a message).
std::string shownWithoutOwnParameters(const std::string &shown)
{
    if (shown == kUnreadableDatabase)
        return shown;
    try {
        return takePgOwnParameters(shown).libpqDatabase;
    } catch (const QueryError &) {
        return shown;
    }
}

bool leavesTransactionsToText(std::string_view statement)
{
    const std::string words = leadingWords(statement, 2);
    const std::string first = words.substr(0, words.find(' '));
    for (const char *word :
         {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE"})
        if (first == word)
            return true;
    return words == "PREPARE TRANSACTION";
}

// True when the server's description of `statement` has no fields: it gives
// no rows (CREATE, INSERT without RETURNING, SET). It is described inside
// the transaction, after the statements before it ran, so that it may use
// what they made; one that cannot be described is left to run, which says
// why, and the savepoint keeps the transaction going meanwhile.
bool givesNoResult(PgSession &session, const std::string &statement)
{
    session.exec("SAVEPOINT zarno_describe");
    PgResultPtr described = session.describeStatement(statement);
    const bool told = PQresultStatus(described.get()) == PGRES_COMMAND_OK;
    session.exec(told ? "RELEASE SAVEPOINT zarno_describe"
                      : "ROLLBACK TO SAVEPOINT zarno_describe; RELEASE SAVEPOINT zarno_describe");
    return told && PQnfields(described.get()) == 0;
}

// PostgreSQL's steps of the statement loop. The text always runs in a
// transaction of the engine's, a lone statement too, because the cursor that
// reads the result needs one.
class PgSteps final : public StatementSteps
{
public:
    PgSteps(std::shared_ptr<PgSession> session, bool alone, ResultReading reading)
        : m_session(std::move(session)), m_alone(alone), m_reading(reading)
    {
    }

    bool begin(std::size_t) override
    {
        m_session->beginTransaction();
        return true;
    }
    bool leavesTransactions(std::string_view statement) override
    {
        return leavesTransactionsToText(statement);
    }
    void commitSoFar() override { m_session->endTransaction(); }
    void runForEffect(std::string_view statement) override
    {
        m_session->exec(std::string(statement));
    }
    bool readyLast(std::string_view, std::size_t ranBefore, bool inTransaction) override
    {
        // The cursor that reads the result lives in a transaction.
        if (PQtransactionStatus(m_session->handle()) == PQTRANS_IDLE)
            m_session->beginTransaction();
        else if (ranBefore > 0) // a statement before may have changed them (SET, RESET ALL)
            m_session->pinSettings();
        return inTransaction;
    }
    bool givesNoResult(const std::string &statement) override
    {
        return ::givesNoResult(*m_session, statement);
    }
    std::unique_ptr<Cursor> runLast(const std::string &statement, bool) override;
    // Whatever transaction is open now is the text's, or the one its last
    // statement's cursor would have read in.
    void undo(bool) override { m_session->rollBack(); }
    std::string summary(std::string_view statement) override
    {
        return pgStatementSummary(statement);
    }

private:
    std::shared_ptr<PgSession> m_session;
    bool m_alone;
    ResultReading m_reading;
};

std::unique_ptr<Cursor> PgSteps::runLast(const std::string &statement, bool)
{
    if (std::unique_ptr<Cursor> cursor = PgCursor::declare(m_session, statement, m_reading))
        return cursor;
    // Not a query a cursor can hold (or not valid at all): run it as it is,
    // so that its effects stay and any error reads as the server's own.
    PgResultPtr result = m_session->tryExec(statement);
    const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (m_alone && state && std::string_view(state) == "25001") {
        // VACUUM and its kind refuse a transaction block; alone, they need none.
        m_session->endTransaction();
        result = m_session->exec(statement);
    } else if (PQresultStatus(result.get()) == PGRES_FATAL_ERROR) {
        throw QueryError(m_session->errorMessage(result.get()),
                         pgErrorOffset(result.get(), statement));
    }
    // Its rows were printed as it ran: a setting it changed meanwhile may
    // have changed them.
    if (PQntuples(result.get()) > 0)
        m_session->checkSettingsHeld();
    return PgCursor::wrap(std::move(result));
}

class PgConnection : public Connection
{
public:
    // The cancel object is made now, on the connection's own thread:
    // PQcancel() on it is what libpq allows from any other thread.
    PgConnection(PgConnPtr conn, const std::string &shown, int readTimeout)
        : m_cancel(PQgetCancel(conn.get())),
          m_session(std::make_shared<PgSession>(std::move(conn), shown, readTimeout))
    {
    }

    std::unique_ptr<Cursor> run(std::string_view statementText, ResultReading reading) override
    {
        // A new statement ends the transaction of the previous result; a Stop
        // that came after the last wait of the previous one is over.
        m_session->clearInterrupt();
        m_session->rollBack();
        const std::vector<std::string_view> statements = splitPgStatements(statementText);
        PgSteps steps(m_session, statements.size() == 1, reading);
        return runStatements(statementText, statements, reading, steps);
    }

    void endRun(RunEnd end) override
    {
        if (end == RunEnd::Commit)
            m_session->commit();
        else
            m_session->rollBack();
    }

    std::vector<SchemaTable> readSchema() override { return readPgSchema(*m_session); }

    bool keptAcrossRuns() const override { return true; }

    bool isAlive() override
    {
        // Reads whatever the server sent meanwhile without waiting: a server
        // that closed the connection has said so, and libpq marks it bad.
        // Its last words (a FATAL message) and the end of the connection
        // may take a read each.
        PGconn *conn = m_session->handle();
        for (int read = 0; read < 4 && PQstatus(conn) == CONNECTION_OK; ++read) {
            pollfd waiting{PQsocket(conn), POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0 || !PQconsumeInput(conn))
                break;
        }
        return m_session->isOpen();
    }

    // Sends the server a cancel request for the command it is running, then
    // wakes the run's wait for the server: a server that does not answer
    // the request at once (a stopped one) has its connection closed.
    void interrupt() override
    {
        char message[256];
        if (m_cancel)
            PQcancel(m_cancel.get(), message, sizeof message);
        m_session->interrupt();
    }

private:
    struct CancelDeleter
    {
        void operator()(PGcancel *cancel) const { PQfreeCancel(cancel); }
    };

    std::unique_ptr<PGcancel, CancelDeleter> m_cancel;
    std::shared_ptr<PgSession> m_session;
};

} // namespace

std::unique_ptr<Connection> openPostgresConnection(const OpenRequest &request)
{
    const std::string &address = request.database;
    LoginPrompt *prompt = request.prompt;
    // libpq reads the address without the parameters that are ours, and
    // messages name it so.
    const PgOwnParameters own = takePgOwnParameters(address);
    const std::string shown = shownWithoutOwnParameters(request.shown);
    const std::string &database = own.libpqDatabase;
    const int readTimeout = own.readTimeout.value_or(request.settings.readTimeout);
    const ConnectTarget target = readTarget(database, request);
    auto started = std::chrono::steady_clock::now();
    PgConnPtr conn = connectOnce(database, target, nullptr);
    if (PQstatus(conn.get()) == CONNECTION_OK)
        return std::make_unique<PgConnection>(std::move(conn), shown, readTimeout);
    if (!prompt || !PQconnectionNeedsPassword(conn.get()))
        connectFailed(conn.get(), shown, target, std::chrono::steady_clock::now() - started);

    // As psql does, only the password is asked for when the address names
    // the user.
    const char *defaultUser = PQuser(conn.get());
    const std::string user = defaultUser ? defaultUser : "";
    std::optional<Login> login =
        target.namesUser ? prompt->askPassword(shown, user) : prompt->askLogin(shown, user);
    if (!login)
        connectFailed(conn.get(), shown, target, {});
    started = std::chrono::steady_clock::now();
    PgConnPtr retried = connectOnce(database, target, &*login);
    // The password is not needed any longer; do not leave it lying around.
    std::fill(login->password.begin(), login->password.end(), '\0');
    if (PQstatus(retried.get()) != CONNECTION_OK) {
        const auto waited = std::chrono::steady_clock::now() - started;
        prompt->loginFailed(shown);
        connectFailed(retried.get(), shown, target, waited);
    }
    return std::make_unique<PgConnection>(std::move(retried), shown, readTimeout);
}
