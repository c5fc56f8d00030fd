// A cursor over the result of one SQLite statement.
#pragma once

#include "query/cursor.h"
#include "query/keptcursor.h"
#include "query/sqlite/sqlitehandles.h"

#include <optional>
#include <vector>

// What a cursor and its clones share: the database, the statement text, the
// read transaction that holds their snapshot and the record count once known.
struct SqliteResult;

class SqliteCursor : public Cursor
{
public:
    // Takes a freshly prepared (not yet stepped) read-only statement; steps
    // onto the first record.
    SqliteCursor(std::shared_ptr<SqliteResult> result, SqliteStatement statement);
    // Starts the read transaction that every cursor over `sql` shares.
    static std::unique_ptr<Cursor> open(const SqliteDatabase &db, const std::string &sql,
                                        SqliteStatement statement);

    int fieldCount() const override { return static_cast<int>(m_names.size()); }
    const std::string &fieldName(int field) const override;
    FieldKind fieldKind(int field) const override;
    std::int64_t recordCount() override;
    // A plain scan is counted by a count(*) in the same transaction, and
    // first() and clone() run it again for the same rows; any other
    // statement would have to run twice, so those throw for it, and its
    // reader keeps the rows instead.
    bool countsAhead() const override;
    void first() override;
    void next() override;
    bool eof() const override { return m_eof; }
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;
    bool benefitsFromReadAhead() const override { return true; }

private:
    void step();

    std::shared_ptr<SqliteResult> m_result;
    SqliteStatement m_statement;
    std::vector<std::string> m_names;
    std::vector<FieldKind> m_kinds;
    // One buffer per field for text the cell builds (decimals), so every cell
    // of a record stays valid until the cursor moves.
    mutable std::vector<std::string> m_scratch;
    bool m_eof = false;
    bool m_moved = false; // first() only re-runs the statement once it moved
};

// A result whose statement changes the database (INSERT ... RETURNING): it is
// run exactly once and its rows are kept, so counting them cannot repeat the
// change.
std::unique_ptr<Cursor> openSqliteWritingResult(const SqliteDatabase &db,
                                                SqliteStatement statement);
