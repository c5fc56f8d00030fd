// A MariaDB or MySQL result read through the Cursor interface.
//
// A query's rows are streamed from the server inside the text's transaction,
// once, so memory does not grow with the result. The statement never runs a
// second time: a cursor is read once, forward, and has no clones, and a
// stream that another command ended is gone. Only a plain scan's count is
// known ahead (see mariaconnection.cpp); a reader that needs the count of
// any other result keeps its rows as it counts them.
#pragma once

#include "query/cursor.h"
#include "query/mariadb/mariasession.h"
#include "query/mariadb/mariatypes.h"

#include <optional>
#include <vector>

class MariaCursor : public Cursor
{
public:
    // Reads the stream that `session` has just received; `count` is its
    // number of rows when counted ahead.
    static std::unique_ptr<MariaCursor> stream(std::shared_ptr<MariaSession> session,
                                               MysqlResultPtr rows,
                                               std::optional<std::int64_t> count);
    // Keeps the rows of a result that `session` has just received (by
    // mysql_use_result), reading it to its end; null `rows` gives no fields.
    // Throws QueryError when the server fails or the rows cannot be kept.
    static std::unique_ptr<Cursor> whole(MariaSession &session, MysqlResultPtr rows);
    ~MariaCursor() override;

    int fieldCount() const override { return int(m_result->names.size()); }
    const std::string &fieldName(int field) const override { return m_result->names.at(field); }
    FieldKind fieldKind(int field) const override { return m_result->columns.at(field).kind; }
    std::int64_t recordCount() override;
    bool countsAhead() const override { return m_result->count.has_value(); }
    void first() override;
    void next() override;
    bool eof() const override;
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;

private:
    // What a cursor and its clones share.
    struct Result
    {
        int transaction = 0;   // the session's snapshot the rows come from
        std::vector<std::string> names;
        std::vector<MariaColumn> columns;
        std::optional<std::int64_t> count;
    };

    MariaCursor(std::shared_ptr<MariaSession> session, std::shared_ptr<Result> result);
    static std::shared_ptr<Result> describe(MYSQL_RES *rows);
    // Makes the row at m_position current, taking the connection when needed.
    void ensureRow() const;

    std::shared_ptr<MariaSession> m_session;
    std::shared_ptr<Result> m_result;
    std::int64_t m_position = 0; // index of the current record
    // A streamed cursor's current row, valid while it owns the live stream
    // and m_ready is set; filled lazily, because eof() and cell() are const.
    mutable MYSQL_ROW m_row = nullptr;
    mutable unsigned long *m_lengths = nullptr;
    mutable bool m_ready = false;
    mutable bool m_eof = false;
};
