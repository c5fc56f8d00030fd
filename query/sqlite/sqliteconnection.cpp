// The SQLite engine: opening a file and running statement text.
//
// A text runs in one transaction that stays open until the run ends
// (Connection::endRun), so that a failure anywhere in it, or in taking its
// result, undoes the statements before: they run one by one and the last
// one's rows are read inside the same transaction, once. A text that manages
// its own transactions, or holds a statement that cannot run inside one,
// runs as written from the first such statement on.
#include "query/sqlite/sqliteconnection.h"

#include "query/queryerror.h"
#include "query/sqlite/readaheadvfs.h"
#include "query/sqlite/sqlitecursor.h"
#include "query/sqlite/sqliteschema.h"
#include "query/statementtext.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// BEGIN, COMMIT and their kind; VACUUM, ATTACH and DETACH, which fail inside
// a transaction; PRAGMA, some of which do nothing inside one (foreign_keys).
bool leavesTransactionsToText(std::string_view statement)
{
    static constexpr std::array<std::string_view, 10> kWords{
        "BEGIN",   "COMMIT", "END",    "ROLLBACK", "SAVEPOINT",
        "RELEASE", "VACUUM", "ATTACH", "DETACH",   "PRAGMA"};
    const std::string word = leadingWords(statement, 1);
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// The transaction a statement text runs in, for as long as the run lasts.
class TextTransaction
{
public:
    explicit TextTransaction(sqlite3 *db) : m_db(db) {}
    ~TextTransaction() { rollBack(); }
    TextTransaction(const TextTransaction &) = delete;
    TextTransaction &operator=(const TextTransaction &) = delete;

    void begin()
    {
        rollBack();
        if (!sqlite3_get_autocommit(m_db))
            return;
        if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw sqliteError(m_db);
        m_open = true;
    }
    bool isOpen() const { return m_open; }
    // Commits what the statements so far did; the rest runs as written.
    void commitSoFar()
    {
        if (std::exchange(m_open, false) && !sqlite3_get_autocommit(m_db) &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw sqliteError(m_db);
    }
    // Whatever transaction is open now, the text's or one the text began.
    void end(RunEnd end)
    {
        m_open = false;
        if (sqlite3_get_autocommit(m_db))
            return;
        if (end == RunEnd::RollBack) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            QueryError error = sqliteError(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw error;
        }
    }

private:
    void rollBack()
    {
        if (std::exchange(m_open, false) && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    sqlite3 *m_db;
    bool m_open = false;
};

// True when `text` holds nothing but blanks, semicolons and comments.
bool onlyCommentsLeft(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == ';') {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            i = text.find('\n', i);
            if (i == std::string_view::npos)
                return true;
        } else if (text.substr(i, 2) == "/*") {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos)
                return true;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() &&
           (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.remove_suffix(1);
    return text;
}

// Where the last failure on `db` is, as a byte offset into the text that
// was prepared, or -1. Older libraries do not say.
int sqliteErrorOffset([[maybe_unused]] sqlite3 *db)
{
#if SQLITE_VERSION_NUMBER >= 3038000
    return sqlite3_error_offset(db);
#else
    return -1;
#endif
}

// The engine's message, naming the statement when the text held several.
// `offset` is already relative to the whole text.
QueryError statementError(std::string message, int number, bool several, std::string_view statement,
                          int offset = -1)
{
    if (several) {
        std::string_view shown = trimmed(statement);
        message += " (statement " + std::to_string(number) + ": " +
                   std::string(shown.substr(0, 200)) + (shown.size() > 200 ? "..." : "") + ")";
    }
    return QueryError(message, offset);
}

class SqliteConnection : public Connection
{
public:
    explicit SqliteConnection(SqliteDatabase db) : m_db(std::move(db)), m_transaction(m_db.get())
    {
    }

    // sqlite3_interrupt() is the one call the engine allows from another thread.
    void interrupt() override { sqlite3_interrupt(m_db.get()); }

    std::unique_ptr<Cursor> run(std::string_view text, ResultReading reading) override
    {
        try {
            return runText(text, reading);
        } catch (const QueryError &) {
            m_transaction.end(RunEnd::RollBack);
            throw;
        }
    }

    void endRun(RunEnd end) override { m_transaction.end(end); }

    std::vector<std::string> files() const override
    {
        std::vector<std::string> files;
        sqlite3 *db = m_db.get();
        for (int i = 0; const char *name = sqlite3_db_name(db, i); ++i) {
            const char *file = sqlite3_db_filename(db, name);
            if (!file || !*file)
                continue; // "temp" and in-memory databases have no file
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                files.push_back(std::string(file) + suffix);
        }
        return files;
    }

    std::vector<SchemaTable> readSchema() override { return readSqliteSchema(m_db.get()); }

private:
    std::unique_ptr<Cursor> runText(std::string_view text, ResultReading reading)
    {
        sqlite3 *db = m_db.get();
        text = text.substr(0, text.find('\0')); // SQLite reads no further
        const char *const whole = text.data();
        const std::size_t semicolon = text.find(';');
        const bool several =
            semicolon != std::string_view::npos && !onlyCommentsLeft(text.substr(semicolon + 1));
        TextTransaction &transaction = m_transaction;
        transaction.begin();
        int number = 0;
        while (!onlyCommentsLeft(text)) {
            ++number;
            sqlite3_stmt *raw = nullptr;
            const char *tail = nullptr;
            if (sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &raw, &tail) !=
                SQLITE_OK) {
                sqlite3_finalize(raw);
                const int offset = sqliteErrorOffset(db);
                throw statementError(sqlite3_errmsg(db), number, several,
                                     text.substr(0, text.find(';')),
                                     offset < 0 ? -1 : int(text.data() - whole) + offset);
            }
            SqliteStatement statement(raw);
            std::string_view current = text.substr(0, static_cast<std::size_t>(tail - text.data()));
            if (current.empty())
                break; // no progress: never loop on text SQLite will not read
            text.remove_prefix(current.size());
            if (!statement)
                continue; // a lone semicolon
            // A statement without columns never gives a row: one that is to
            // be exported is refused before it changes anything, and the
            // transaction undoes the statements before it.
            if (onlyCommentsLeft(text) && reading == ResultReading::OnePass &&
                sqlite3_column_count(raw) == 0)
                throw QueryError(kNoResultMessage);
            // What ran so far stays, as it would have without the transaction.
            if (transaction.isOpen() && leavesTransactionsToText(current))
                transaction.commitSoFar();
            if (onlyCommentsLeft(text))
                return openLast(std::move(statement), current, number, several);
            int rc;
            while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                throw statementError(sqlite3_errmsg(db), number, several, current);
        }
        throw QueryError("There is no SQL statement to run");
    }

    // The last statement's result, read in the text's transaction: a query
    // as the cursor moves, a statement that writes once, its rows kept.
    std::unique_ptr<Cursor> openLast(SqliteStatement statement, std::string_view text, int number,
                                     bool several)
    {
        try {
            if (sqlite3_stmt_readonly(statement.get()))
                return SqliteCursor::open(m_db, std::string(trimmed(text)), std::move(statement));
            return openSqliteWritingResult(m_db, std::move(statement));
        } catch (const QueryError &error) {
            throw statementError(error.what(), number, several, text);
        }
    }

    SqliteDatabase m_db;
    TextTransaction m_transaction;
};

} // namespace

std::unique_ptr<Connection> openSqliteConnection(const OpenRequest &request)
{
    const bool readOnly = request.database.empty();
    const std::string path = readOnly ? demoDatabasePath() : request.database;
    sqlite3 *raw = nullptr;
    // No SQLITE_OPEN_CREATE: a mistyped name must fail, not make a new empty file.
    // Multi-thread mode, without the per-call mutex that costs a third of an
    // export's time: a connection and its cursors are used by one thread at a
    // time. An export reads on a thread of its own, but the thread that
    // started it waits for it and touches no other cursor meanwhile.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI |
                SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, sqliteReadAheadVfs());
    SqliteDatabase db(raw, sqlite3_close_v2);
    const std::string &shown = readOnly ? path : request.shown;
    if (rc != SQLITE_OK) {
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw QueryError(message + ": " + shown);
    }
    sqlite3_busy_timeout(raw, 5000);
    // SQLite reads the file's header only when a statement first needs it,
    // so a file of some other kind would otherwise count as a failed
    // statement, not as a database that cannot be opened.
    if (sqlite3_exec(raw, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_NOTADB)
        throw QueryError(std::string(sqlite3_errmsg(raw)) + ": " + shown);
    return std::make_unique<SqliteConnection>(std::move(db));
}
