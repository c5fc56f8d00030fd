// A result kept whole in a RowStore, read through the Cursor interface.
//
// A statement that writes (INSERT ... RETURNING, and whatever a server would
// not run behind a cursor) runs exactly once; its rows are kept here, in
// memory and then in an unnamed temporary file, so that counting and reading
// them again repeat nothing and memory stays flat however many rows it
// returns. Every clone reads the same rows with a position of its own.
#pragma once

#include "base/rowstore.h"
#include "query/cursor.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class KeptCursor final : public Cursor
{
public:
    // What a kept result is: its fields, its rows, and how many rows the
    // statement changed (-1 when the engine does not say).
    struct Result
    {
        std::vector<std::string> names;
        std::vector<FieldKind> kinds;
        std::shared_ptr<RowStore> rows;
        std::int64_t changes = -1;
    };

    // A result with these fields and no rows yet, kept in memory and, once
    // it outgrows that, in the temporary folder ($TMPDIR or /tmp): a small
    // result never needs the folder.
    static std::shared_ptr<Result> start(std::vector<std::string> names,
                                         std::vector<FieldKind> kinds);
    // Adds a row of names.size() cells. Throws QueryError when the rows go
    // to the temporary folder and it refuses them.
    static void append(Result &result, const Cell *cells);
    // Ends the rows and returns a cursor on the first.
    static std::unique_ptr<KeptCursor> finish(std::shared_ptr<Result> result);

    explicit KeptCursor(std::shared_ptr<const Result> result);

    int fieldCount() const override { return int(m_result->names.size()); }
    const std::string &fieldName(int field) const override;
    FieldKind fieldKind(int field) const override;
    std::int64_t recordCount() override { return m_result->rows->rowCount(); }
    bool countsAhead() const override { return true; }
    void first() override;
    void next() override;
    bool eof() const override { return m_row >= m_result->rows->rowCount(); }
    Cell cell(int field) const override;
    std::int64_t changedRows() const override { return m_result->changes; }
    std::unique_ptr<Cursor> clone() override;

private:
    void load();

    std::shared_ptr<const Result> m_result;
    RowStore::Reader m_reader;
    std::vector<Cell> m_cells; // the current row's
    std::int64_t m_row = 0;
};

// Reads `cursor` from where it stands to its end, once, keeping its rows, and
// returns a cursor over them standing on the first: the count of a result
// that the engine cannot count ahead, without running its statement again.
// Null when `stop` (may be null) turned true between two rows. Throws the
// cursor's QueryError, or one for a temporary folder that refuses the rows.
std::unique_ptr<KeptCursor> keepRows(Cursor &cursor, const std::atomic<bool> *stop = nullptr);
