// The MariaDB engine: connecting (with a login when the server asks for one)
// and running statement text.
//
// A text runs in one transaction that lasts until the run ends
// (Connection::endRun), so that a failure anywhere in it, or in taking its
// result, undoes what the server can undo: the statements run one by one,
// each once, and the last one's rows stream inside the same transaction. A
// text that manages its own transactions runs as written from the first such
// statement on. (DDL commits on its own, and MyISAM tables keep what was
// written: the server cannot undo those.) Nothing is counted ahead: that
// would run the statement twice, and a reader that needs the count keeps the
// rows while it counts them.
#include "query/mariadb/mariaconnection.h"

#include "query/loginprompt.h"
#include "query/mariadb/mariaaddress.h"
#include "query/mariadb/mariabinarycursor.h"
#include "query/mariadb/mariacursor.h"
#include "query/mariadb/mariaoptionfiles.h"
#include "query/mariadb/mariaoptions.h"
#include "query/mariadb/mariaplainscan.h"
#include "query/mariadb/mariaschema.h"
#include "query/mariadb/mariastatements.h"
#include "query/queryerror.h"
#include "query/statementloop.h"
#include "query/statementtext.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char *orNull(const std::optional<std::string> &value)
{
    return value ? value->c_str() : nullptr;
}

// One attempt to connect. The MYSQL handle comes back either way; on failure
// it holds the reason.
MysqlPtr connectOnce(const MariaAddress &address, const Login *login,
                     const ConnectionSettings &settings, bool &connected)
{
    MysqlPtr mysql(mysql_init(nullptr));
    if (!mysql)
        throw QueryError("Out of memory while connecting to the database server");
    // The [client] group of the option files applies, as for the
    // command-line client; the address's own parts win over it.
    const MariaOptionFiles optionFiles(mysql.get());
    // The mariadb client's environment, below the option files as there:
    // MYSQL_HOST names the server when neither the address nor an option
    // file does. (The library itself reads MYSQL_TCP_PORT, MYSQL_UNIX_PORT
    // and MYSQL_PWD the same way.)
    if (const char *host = std::getenv("MYSQL_HOST"); host && *host)
        mysql_options(mysql.get(), MARIADB_OPT_HOST, host);
    // LOAD DATA LOCAL would let a server read this machine's files.
    my_bool off = 0;
    mysql_options(mysql.get(), MYSQL_OPT_LOCAL_INFILE, &off);
    // Before the address's options and the option files, which win. The
    // connect timeout also bounds the wait for the server's greeting.
    // A server that accepts and never sends its greeting must not hold the
    // program forever.
    unsigned int connectTimeout = unsigned(settings.connectTimeout);
    mysql_options(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    if (settings.readTimeout > 0) {
        unsigned int readTimeout = unsigned(settings.readTimeout);
        mysql_options(mysql.get(), MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    }
    for (const auto &[name, value] : address.options)
        applyMariaOption(mysql.get(), name, value);
    const char *user = login ? login->user.c_str() : orNull(address.user);
    const char *password = login ? login->password.c_str() : orNull(address.password);
    connected = mysql_real_connect(mysql.get(), orNull(address.host), user, password,
                                   orNull(address.database), address.port, orNull(address.socket),
                                   CLIENT_MULTI_RESULTS) != nullptr;
    // The cells are read as UTF-8, whatever an option file asks for.
    if (connected && mysql_set_character_set(mysql.get(), "utf8mb4") != 0)
        throw QueryError(mysql_error(mysql.get()));
    return mysql;
}

// A server that did not answer in time is named, with the time it was given
// (the library forgets its options after a failed attempt, so the time
// waited tells it).
[[noreturn]] void connectFailed(MYSQL *mysql, const std::string &shown,
                                std::chrono::steady_clock::duration waited)
{
    const unsigned int error = mysql_errno(mysql);
    const std::string_view message = mysql_error(mysql);
    const bool timedOut =
        (error == CR_SERVER_LOST || error == CR_CONN_HOST_ERROR || error == CR_CONNECTION_ERROR) &&
        (message.find("system error: 110") != std::string_view::npos ||
         message.find("(110)") != std::string_view::npos);
    if (timedOut) {
        const long seconds = std::lround(std::chrono::duration<double>(waited).count());
        throw QueryError("the database server at " + shown + " did not answer within " +
                         std::to_string(std::max(seconds, 1L)) +
                         " seconds (connect-timeout in the address or the option file "
                         "allows longer)");
    }
    throw QueryError(std::string(message));
}

// True when the server refused a login that came with no password at all:
// none in the address, none from an option file. The library does not tell
// what it read from the files, but the server's refusal says whether a
// password came with the login.
bool needsPassword(MYSQL *mysql, const MariaAddress &address)
{
    unsigned int error = mysql_errno(mysql);
    if (error != ER_ACCESS_DENIED_ERROR && error != ER_ACCESS_DENIED_NO_PASSWORD_ERROR)
        return false;
    return !address.password && std::string_view(mysql_error(mysql)).find("using password: YES") ==
                                    std::string_view::npos;
}

// The user to offer at the prompt: the address's, else the login name, which
// is what the library falls back to as well.
std::string defaultUser(const MariaAddress &address)
{
    if (address.user)
        return *address.user;
    const char *login = std::getenv("USER");
    return login ? login : "";
}

// START TRANSACTION and its kind, SET autocommit, LOCK TABLES, XA.
bool leavesTransactionsToText(std::string_view statement)
{
    const std::string words = leadingWords(statement, 2);
    const std::string first = words.substr(0, words.find(' '));
    if (words == "BEGIN NOT")
        return false; // BEGIN NOT ATOMIC: a block of statements, not a transaction
    for (const char *word :
         {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "START", "XA", "LOCK", "UNLOCK"})
        if (first == word)
            return true;
    if (first != "SET")
        return false;
    std::string upper(statement);
    for (char &c : upper)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return upper.find("AUTOCOMMIT") != std::string::npos ||
           upper.find("TRANSACTION") != std::string::npos;
}

// The first row of what `sql` gives, each field as text (NULL as empty);
// nothing when it fails or gives no row.
std::optional<std::vector<std::string>> firstRow(MariaSession &session, const std::string &sql)
{
    if (!session.send(sql)) {
        session.finishResults();
        return std::nullopt;
    }
    MysqlResultPtr rows(mysql_store_result(session.handle()));
    MYSQL_ROW row = rows ? mysql_fetch_row(rows.get()) : nullptr;
    std::optional<std::vector<std::string>> fields;
    if (row) {
        fields.emplace();
        for (unsigned int i = 0; i < mysql_num_fields(rows.get()); ++i)
            fields->emplace_back(row[i] ? row[i] : "");
    }
    rows.reset();
    session.finishResults();
    return fields;
}

// `name` as a string literal of the session's character set.
std::string literal(MariaSession &session, std::string_view name)
{
    std::string escaped(name.size() * 2 + 1, '\0');
    escaped.resize(mysql_real_escape_string(session.handle(), escaped.data(), name.data(),
                                            static_cast<unsigned long>(name.size())));
    return "'" + escaped + "'";
}

std::string_view unquoted(std::string_view name)
{
    return name.size() >= 2 && name.front() == '`' ? name.substr(1, name.size() - 2) : name;
}

// The count of a plain scan (plainMariaScanTable) of an InnoDB base table,
// taken in the open transaction, whose snapshot the rows then come from: the
// table is counted, the statement itself is not run for it. Nothing for any
// other statement.
std::optional<std::int64_t> countPlainScan(MariaSession &session, const std::string &statement)
{
    const std::optional<std::string> table = plainMariaScanTable(statement);
    if (!table)
        return std::nullopt;
    std::string_view schema, name = *table;
    if (const std::size_t dot = name.front() == '`' ? name.find("`.") + 1 : name.find('.');
        dot != 0 && dot != std::string_view::npos) {
        schema = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    const std::optional<std::vector<std::string>> kind = firstRow(
        session, "SELECT TABLE_TYPE, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                     (schema.empty() ? std::string("DATABASE()") : literal(session, unquoted(schema))) +
                     " AND TABLE_NAME = " + literal(session, unquoted(name)));
    if (!kind || kind->size() != 2 || (*kind)[0] != "BASE TABLE" || (*kind)[1] != "InnoDB")
        return std::nullopt;
    const std::optional<std::vector<std::string>> counted =
        firstRow(session, "SELECT COUNT(*) FROM " + *table);
    std::int64_t count = 0;
    if (!counted || counted->empty() ||
        std::from_chars((*counted)[0].data(), (*counted)[0].data() + (*counted)[0].size(), count)
                .ec != std::errc())
        return std::nullopt;
    return count;
}

// Runs the last statement once, in whatever transaction is open, through
// a prepared statement (MariaBinaryCursor; `prepared` when it is already)
// wherever the server prepares it,
// else in the text protocol; a statement without rows gives an empty result.
// A plain scan read once (an export) is counted first (see countPlainScan);
// any other result is counted by whoever reads it. (The window keeps its rows
// as it counts them, which frees the connection for the schema read that
// follows the run.)
std::unique_ptr<Cursor> runLastStatement(const std::shared_ptr<MariaSession> &session,
                                         const std::string &statement, ResultReading reading,
                                         MysqlStatementPtr prepared)
{
    session->checkStatementSize(statement.size());
    const std::optional<std::int64_t> count = reading == ResultReading::OnePass
                                                  ? countPlainScan(*session, statement)
                                                  : std::nullopt;
    if (!prepared)
        prepared = MariaBinaryCursor::prepare(*session, statement);
    if (prepared)
        return MariaBinaryCursor::run(session, std::move(prepared), count);
    MYSQL *mysql = session->handle();
    if (!session->send(statement))
        throw QueryError(session->errorMessage());
    if (mysql_field_count(mysql) == 0) {
        session->finishResults();
        return MariaCursor::whole(*session, nullptr);
    }
    MysqlResultPtr rows(mysql_use_result(mysql));
    if (!rows)
        throw QueryError(session->errorMessage());
    return MariaCursor::stream(session, std::move(rows), count);
}

// MariaDB's steps of the statement loop. The last statement may itself
// manage transactions, and the text's transaction then ends before it too.
class MariaSteps final : public StatementSteps
{
public:
    MariaSteps(std::shared_ptr<MariaSession> session, ResultReading reading)
        : m_session(std::move(session)), m_reading(reading)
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
    void commitSoFar() override { m_session->commit(); }
    void runForEffect(std::string_view statement) override { m_session->exec(statement); }
    bool readyLast(std::string_view last, std::size_t, bool inTransaction) override
    {
        if (inTransaction && leavesTransactionsToText(last)) {
            commitSoFar();
            return false;
        }
        return inTransaction;
    }
    // True when the server, preparing `statement` without running it, says
    // that it gives no result, for a kind of statement whose preparation
    // tells. One that the server cannot prepare (EXECUTE) or that fails to
    // prepare is left to run, which says why. The statement stays prepared
    // for runLast().
    bool givesNoResult(const std::string &statement) override
    {
        if (!mariaPreparedFieldsTell(statement))
            return false;
        // Too large, the server would close the connection rather than answer.
        m_session->checkStatementSize(statement.size());
        m_prepared = MariaBinaryCursor::prepare(*m_session, statement);
        return m_prepared && mysql_stmt_field_count(m_prepared.get()) == 0;
    }
    std::unique_ptr<Cursor> runLast(const std::string &statement, bool) override
    {
        return runLastStatement(m_session, statement, m_reading, std::move(m_prepared));
    }
    // As far as the server can undo them: DDL and MyISAM tables stay.
    void undo(bool) override { m_session->endTransaction(); }
    std::string summary(std::string_view statement) override
    {
        return mariaStatementSummary(statement);
    }

private:
    std::shared_ptr<MariaSession> m_session;
    ResultReading m_reading;
    MysqlStatementPtr m_prepared; // the last statement, once givesNoResult() prepared it
};

class MariaConnection : public Connection
{
public:
    MariaConnection(MysqlPtr mysql, const std::string &shown)
        : m_session(std::make_shared<MariaSession>(std::move(mysql), shown))
    {
    }

    std::unique_ptr<Cursor> run(std::string_view statementText, ResultReading reading) override
    {
        // A run that was never ended keeps nothing.
        m_session->endTransaction();
        const std::vector<std::string_view> statements = splitMariaStatements(statementText);
        MariaSteps steps(m_session, reading);
        return runStatements(statementText, statements, reading, steps);
    }
    void endRun(RunEnd end) override
    {
        if (end == RunEnd::Commit)
            m_session->commit();
        else
            m_session->endTransaction();
    }
    std::vector<SchemaTable> readSchema() override { return readMariaSchema(*m_session); }
    // A server connection: kept, so its login is asked for once.
    bool keptAcrossRuns() const override { return true; }
    // Shuts the connection's socket down, which is safe from another thread;
    // the interrupted call fails as stopped, and the connection is opened
    // again next run.
    void interrupt() override { m_session->interrupt(); }

    bool isAlive() override
    {
        // A connection that streams rows takes no ping; the next command
        // finds out soon enough whether it is still there.
        if (m_session->streamResult())
            return true;
        return mysql_ping(m_session->handle()) == 0;
    }

private:
    std::shared_ptr<MariaSession> m_session;
};

} // namespace

std::unique_ptr<Connection> openMariaConnection(const OpenRequest &request)
{
    const std::string &shown = request.shown;
    const ConnectionSettings &settings = request.settings;
    LoginPrompt *prompt = request.prompt;
    MariaAddress address = parseMariaAddress(request.database);
    bool connected = false;
    auto started = std::chrono::steady_clock::now();
    MysqlPtr mysql = connectOnce(address, nullptr, settings, connected);
    if (connected)
        return std::make_unique<MariaConnection>(std::move(mysql), shown);
    if (!prompt || !needsPassword(mysql.get(), address))
        connectFailed(mysql.get(), shown, std::chrono::steady_clock::now() - started);

    // As the mariadb client does, only the password is asked for when the
    // address names the user.
    std::optional<Login> login = address.user ? prompt->askPassword(shown, *address.user)
                                              : prompt->askLogin(shown, defaultUser(address));
    if (!login)
        connectFailed(mysql.get(), shown, {});
    started = std::chrono::steady_clock::now();
    MysqlPtr retried = connectOnce(address, &*login, settings, connected);
    // The password is not needed any longer; do not leave it lying around.
    std::fill(login->password.begin(), login->password.end(), '\0');
    if (!connected) {
        const auto waited = std::chrono::steady_clock::now() - started;
        prompt->loginFailed(shown);
        connectFailed(retried.get(), shown, waited);
    }
    return std::make_unique<MariaConnection>(std::move(retried), shown);
}
