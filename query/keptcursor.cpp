// Kept results: a RowStore and a reader of it, with the store's failures
// given as the query layer's own.
#include "query/keptcursor.h"

#include "base/temporaryfiles.h"
#include "query/queryerror.h"

namespace {

// A full disk or a folder that will not take the rows reaches the engines'
// callers as the query layer's own failure.
template <typename Work> void asQueryError(Work &&work)
{
    // Only a std::runtime_error is caught and thrown again as a QueryError with the same message;
    // any other exception passes through unchanged.
    try {
        work();
    } catch (const std::runtime_error &e) {
        throw QueryError(e.what());
    }
}

} // namespace

std::shared_ptr<KeptCursor::Result> KeptCursor::start(std::vector<std::string> names,
                                                      std::vector<FieldKind> kinds)
{
    auto result = std::make_shared<Result>();
    result->names = std::move(names);
    result->kinds = std::move(kinds);
    // Nothing to fail here: the store opens its file only when rows need it.
    result->rows = std::make_shared<RowStore>(temporaryFolder(), int(result->names.size()),
                                              RowStore::FileOpening::WhenNeeded);
    return result;
}

void KeptCursor::append(Result &result, const Cell *cells)
{
    // Reads exactly result.names.size() cells from `cells`, one row's worth, and endRow() closes
    // the row after the last of them.
    asQueryError([&] {
        for (std::size_t i = 0; i < result.names.size(); ++i)
            result.rows->appendCell(cells[i]);
        result.rows->endRow();
    });
}

std::unique_ptr<KeptCursor> KeptCursor::finish(std::shared_ptr<Result> result)
{
    // The rows are ended before the cursor is built, since its constructor already loads row 0
    // through a reader of the store.
    asQueryError([&] { result->rows->publish(); });
    return std::make_unique<KeptCursor>(std::move(result));
}

KeptCursor::KeptCursor(std::shared_ptr<const Result> result)
    : m_result(std::move(result)), m_reader(*m_result->rows)
{
    // A new cursor stands on row 0; with no rows eof() is already true and load() reads nothing.
    load();
}

const std::string &KeptCursor::fieldName(int field) const
{
    return m_result->names.at(static_cast<std::size_t>(field));
}

FieldKind KeptCursor::fieldKind(int field) const
{
    return m_result->kinds.at(static_cast<std::size_t>(field));
}

void KeptCursor::first()
{
    m_row = 0;
    load();
}

void KeptCursor::next()
{
    // At the end next() does nothing, so m_row never passes rowCount() and eof() stays true.
    if (eof())
        return;
    ++m_row;
    load();
}

void KeptCursor::load()
{
    if (eof())
        return;
    asQueryError([&] { m_reader.readRow(m_row, m_cells); });
}

Cell KeptCursor::cell(int field) const
{
    // Past the last row there is no current row, so this throws rather than giving the cells of
    // the last row read.
    if (eof())
        throw QueryError("No current record");
    return m_cells.at(static_cast<std::size_t>(field));
}

std::unique_ptr<Cursor> KeptCursor::clone()
{
    // The clone shares the rows but has its own reader and starts at row 0, whatever this cursor's
    // position.
    return std::make_unique<KeptCursor>(m_result);
}

std::unique_ptr<KeptCursor> keepRows(Cursor &cursor, const std::atomic<bool> *stop)
{
    const int fields = cursor.fieldCount();
    std::vector<std::string> names;
    std::vector<FieldKind> kinds;
    for (int field = 0; field < fields; ++field) {
        names.push_back(cursor.fieldName(field));
        kinds.push_back(cursor.fieldKind(field));
    }
    std::shared_ptr<KeptCursor::Result> kept = KeptCursor::start(std::move(names), std::move(kinds));
    std::vector<Cell> cells(static_cast<std::size_t>(fields));
    for (; !cursor.eof(); cursor.next()) {
        // Checked before every row, the first included; returning here drops the rows kept so far
        // along with `kept`.
        if (stop && stop->load(std::memory_order_relaxed))
            return nullptr;
        for (int field = 0; field < fields; ++field)
            cells[static_cast<std::size_t>(field)] = cursor.cell(field);
        KeptCursor::append(*kept, cells.data());
    }
    // Read only once the source cursor stands at its end, after all its rows were taken.
    kept->changes = cursor.changedRows();
    return KeptCursor::finish(std::move(kept));
}
