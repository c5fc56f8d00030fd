// A MariaDB result read through a prepared statement, in the binary protocol.
//
// Every statement the server can prepare runs this way, for both programs:
// the server sends numbers and dates as they are stored instead of printing
// each one, which costs it far less per row than the text protocol, and
// sends a FLOAT whole where its text would round it to six digits. Each value
// becomes the very Cell its text form would parse to (a FLOAT's the shortest
// digits of its single-precision value), so the cells are the same either
// way. The text protocol is left for what the server will not prepare (an
// EXECUTE of a statement prepared in SQL).
//
// A statement with one result streams its rows, once, forward. One that
// gives several result sets (a CALL, a compound statement) gives its last,
// as a text of several statements gives its last statement's: the sets are
// read in order, each kept until the next one comes, so that a failure
// anywhere in the statement fails the run.
#pragma once

#include "query/connection.h"
#include "query/cursor.h"
#include "query/mariadb/mariahandles.h"
#include "query/mariadb/mariasession.h"
#include "query/mariadb/mariatypes.h"

#include <optional>
#include <string>
#include <vector>

class MariaBinaryCursor : public Cursor
{
public:
    // `statement` prepared, without running it; null when the server cannot
    // prepare it or it has parameters.
    static MysqlStatementPtr prepare(MariaSession &session, const std::string &statement);
    // Runs a statement prepare() gave once, in the session's open
    // transaction. A statement without rows gives a result without fields
    // that tells the rows it changed. A cursor that streams must be the
    // session's only user while it lives. Throws QueryError when the
    // statement fails. `count` is the rows counted ahead (a plain scan's),
    // when they were.
    static std::unique_ptr<Cursor> run(const std::shared_ptr<MariaSession> &session,
                                       MysqlStatementPtr prepared,
                                       std::optional<std::int64_t> count);
    ~MariaBinaryCursor() override;

    int fieldCount() const override { return int(m_fields.size()); }
    const std::string &fieldName(int field) const override { return m_fields.at(field).name; }
    FieldKind fieldKind(int field) const override { return m_fields.at(field).column.kind; }
    // Counted only as it is read, unless counted ahead: the reader keeps the
    // rows to count them.
    std::int64_t recordCount() override;
    bool countsAhead() const override { return m_count >= 0; }
    void first() override;
    void next() override;
    bool eof() const override;
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;

private:
    struct FieldShape
    {
        std::string name;
        MariaColumn column;
        unsigned int decimals = 0; // digits of a second's fraction the server prints
        std::size_t bufferSize = 0;
        bool single = false; // a FLOAT, fetched as one
    };
    // One field's buffers, which the current row is fetched into.
    struct Value
    {
        long long integer = 0;
        double real = 0;
        float single = 0;
        MYSQL_TIME when{};
        std::string bytes;     // DECIMAL digits, strings and blobs
        std::string longValue; // a value longer than `bytes`, fetched on its own
        unsigned long length = 0;
        my_bool isNull = 0;
        mutable std::string text; // a zero date or an out-of-day time in the server's words
    };
    static std::string_view bytesOf(const Value &value);
    static std::unique_ptr<Cursor> keepLastSet(const std::shared_ptr<MariaSession> &session,
                                               MysqlStatementPtr statement);

    // Reads the current result set of `statement`, just executed. The cursor
    // that owns the statement ends the session's stream at the last row;
    // one that borrows it (a set of several) leaves the next set to its owner.
    MariaBinaryCursor(std::shared_ptr<MariaSession> session, MYSQL_STMT *statement,
                      MysqlStatementPtr owned, std::int64_t count);
    void describeFields();
    void bindFields();
    void fetch() const;
    // Reads up to the record at m_position.
    void ensureRow() const;
    bool isLive() const { return m_session->streamOwner() == m_statement; }

    std::shared_ptr<MariaSession> m_session;
    MYSQL_STMT *m_statement;
    MysqlStatementPtr m_owned; // null for a set read on its owner's behalf
    std::int64_t m_count = -1; // counted ahead; -1 when not
    std::vector<FieldShape> m_fields;
    mutable std::vector<Value> m_values;
    std::vector<MYSQL_BIND> m_binds;
    std::int64_t m_position = 0;         // index of the current record
    mutable std::int64_t m_rowsRead = 0; // fetched so far
    mutable bool m_eof = false;
};
