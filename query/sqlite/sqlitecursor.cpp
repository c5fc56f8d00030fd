// Cursors over SQLite results.
//
// A read-only result is read straight from the engine as the cursor moves,
// so memory does not grow with the number of records. Everything happens
// inside one read transaction, so the count agrees with the records read
// even while other programs write to the file. How the count is found
// depends on the statement: a plain scan of one table is counted by
// "SELECT count(*)" over it, which costs little and gives the same rows, and
// may be read again; any other statement (a sort, a join, random()) is read
// once, and a reader that needs its count keeps its rows while counting them
// (keepRows(), query/keptcursor.h).
#include "query/sqlite/sqlitecursor.h"

#include "query/onepass.h"
#include "query/sqlite/plainscan.h"
#include "query/sqlite/sqlitetypes.h"

struct SqliteResult
{
    SqliteDatabase db;
    std::string sql;
    bool ownsTransaction = false;
    std::optional<std::int64_t> count;
    std::optional<bool> plain; // isPlainScan(), once asked

    ~SqliteResult()
    {
        if (ownsTransaction)
            sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
};

namespace {

std::int64_t countByStepping(sqlite3 *db, const std::string &sql)
{
    SqliteStatement statement = prepareSqlite(db, sql);
    std::int64_t count = 0;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        ++count;
    if (rc != SQLITE_DONE)
        throw sqliteError(db);
    return count;
}

} // namespace

std::unique_ptr<Cursor> SqliteCursor::open(const SqliteDatabase &db, const std::string &sql,
                                           SqliteStatement statement)
{
    auto result = std::make_shared<SqliteResult>();
    result->db = db;
    result->sql = sql;
    // Statements of the text that came before may have opened a transaction
    // of their own; then the cursor reads inside it.
    if (sqlite3_get_autocommit(db.get())) {
        if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw sqliteError(db.get());
        result->ownsTransaction = true;
    }
    return std::make_unique<SqliteCursor>(std::move(result), std::move(statement));
}

SqliteCursor::SqliteCursor(std::shared_ptr<SqliteResult> result, SqliteStatement statement)
    : m_result(std::move(result)), m_statement(std::move(statement))
{
    sqlite3_stmt *stmt = m_statement.get();
    int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(stmt, i);
        m_names.emplace_back(name ? name : "");
        m_kinds.push_back(kindFromDeclaredType(sqlite3_column_decltype(stmt, i)));
    }
    m_scratch.resize(m_names.size());
    step();
}

const std::string &SqliteCursor::fieldName(int field) const
{
    return m_names.at(static_cast<std::size_t>(field));
}

FieldKind SqliteCursor::fieldKind(int field) const
{
    return m_kinds.at(static_cast<std::size_t>(field));
}

bool SqliteCursor::countsAhead() const
{
    if (m_result->count)
        return true;
    if (!m_result->plain)
        m_result->plain = isPlainScan(m_result->db.get(), m_result->sql);
    return *m_result->plain;
}

std::int64_t SqliteCursor::recordCount()
{
    if (m_result->count)
        return *m_result->count;
    sqlite3 *db = m_result->db.get();
    if (!countsAhead())
        throwReadOnce(); // counting would run the statement a second time
    // A trailing comment in the statement must not swallow the bracket.
    std::string wrapped = "SELECT count(*) FROM (\n" + m_result->sql + "\n)";
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, wrapped.c_str(), -1, &raw, nullptr) == SQLITE_OK) {
        SqliteStatement counter(raw);
        if (sqlite3_step(counter.get()) != SQLITE_ROW)
            throw sqliteError(db);
        m_result->count = sqlite3_column_int64(counter.get(), 0);
    } else {
        sqlite3_finalize(raw);
        m_result->count = countByStepping(db, m_result->sql);
    }
    return *m_result->count;
}

void SqliteCursor::step()
{
    int rc = sqlite3_step(m_statement.get());
    if (rc == SQLITE_ROW) {
        m_eof = false;
    } else if (rc == SQLITE_DONE) {
        m_eof = true;
    } else {
        m_eof = true;
        throw sqliteError(m_result->db.get());
    }
}

void SqliteCursor::first()
{
    if (!m_moved)
        return;
    if (!countsAhead())
        throwReadOnce();
    sqlite3_reset(m_statement.get());
    m_moved = false;
    step();
}

void SqliteCursor::next()
{
    if (m_eof)
        return;
    m_moved = true;
    step();
}

Cell SqliteCursor::cell(int field) const
{
    if (m_eof)
        throw QueryError("No current record");
    auto index = static_cast<std::size_t>(field);
    return readSqliteCell(m_statement.get(), field, m_kinds.at(index), m_scratch[index]);
}

std::unique_ptr<Cursor> SqliteCursor::clone()
{
    // Only a plain scan gives the same rows when run again.
    if (!countsAhead())
        throwReadOnce();
    return std::make_unique<SqliteCursor>(m_result,
                                          prepareSqlite(m_result->db.get(), m_result->sql));
}

std::unique_ptr<Cursor> openSqliteWritingResult(const SqliteDatabase &db, SqliteStatement statement)
{
    sqlite3_stmt *stmt = statement.get();
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(db.get());
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(stmt, i);
        names.emplace_back(name ? name : "");
    }
    std::shared_ptr<KeptCursor::Result> kept =
        KeptCursor::start(std::move(names), std::vector<FieldKind>(columns, FieldKind::Variant));
    std::vector<Cell> cells(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            Cell &cell = cells[static_cast<std::size_t>(i)];
            const int storage = sqlite3_column_type(stmt, i);
            cell = Cell();
            cell.isNull = storage == SQLITE_NULL;
            cell.kind = kindOfStorage(storage);
            cell.integer = sqlite3_column_int64(stmt, i);
            cell.real = sqlite3_column_double(stmt, i);
            if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) {
                auto data = static_cast<const char *>(storage == SQLITE_BLOB
                                                          ? sqlite3_column_blob(stmt, i)
                                                          : sqlite3_column_text(stmt, i));
                if (data)
                    cell.bytes = std::string_view(
                        data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            }
        }
        KeptCursor::append(*kept, cells.data());
    }
    if (rc != SQLITE_DONE)
        throw sqliteError(db.get());
    // sqlite3_changes64 would still hold an earlier statement's count after
    // one that changes no rows (CREATE TABLE); the total's growth does not.
    kept->changes = sqlite3_total_changes64(db.get()) - changesBefore;
    return KeptCursor::finish(std::move(kept));
}
