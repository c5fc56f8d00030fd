// A MariaDB result read in the binary protocol.
//
// The statement is prepared and its rows stream in the binary protocol: the
// server sends numbers and dates as they are stored instead of printing each
// one, which costs it far less per row than the text protocol, and sends a
// FLOAT whole where its text would round it to six digits. Each value
// becomes the very Cell its text form would parse to (a FLOAT's the shortest
// digits of its single-precision value), so the file is the same either way.
// Only results whose every field is of a type read here are streamed so
// (integers, YEAR, BIT, FLOAT, DOUBLE, DECIMAL, strings and blobs, DATE,
// TIME, DATETIME, TIMESTAMP); any other goes the text protocol's way.
// (GEOMETRY and MySQL's JSON are left to it: their text forms are the
// server's own spelling.)
//
// The batch exporter reads every result it can this way, once from the
// first record to the last. The window reads this way only a result whose
// FLOAT the text protocol would round. Either way the statement runs once: a
// stream that another command ended is gone, not run again.
#pragma once

#include "query/connection.h"
#include "query/cursor.h"
#include "query/mariadb/mariahandles.h"
#include "query/mariadb/mariasession.h"
#include "query/mariadb/mariatypes.h"
#include "query/onepass.h"

#include <optional>
#include <string>
#include <vector>

class MariaBinaryCursor : public Cursor
{
public:
    // Prepares and runs `statement` once in the session's open transaction,
    // and stands on the first record; the result is read once, forward. Null,
    // with nothing run, when the statement cannot be prepared, has a field
    // of another type, or (for ResultReading::Browse) has no field that
    // needs the binary protocol. A one-pass cursor must be the session's only
    // user while it lives. Throws QueryError when the statement fails.
    // `count` is the rows counted ahead (a plain scan's), when they were.
    static std::unique_ptr<Cursor> start(std::shared_ptr<MariaSession> session,
                                         const std::string &statement,
                                         std::optional<std::int64_t> count,
                                         ResultReading reading);
    ~MariaBinaryCursor() override;

    int fieldCount() const override { return int(m_shape->fields.size()); }
    const std::string &fieldName(int field) const override
    {
        return m_shape->fields.at(field).name;
    }
    FieldKind fieldKind(int field) const override { return m_shape->fields.at(field).column.kind; }
    // Counted only as it is read, unless counted ahead: the reader keeps the
    // rows to count them.
    std::int64_t recordCount() override;
    bool countsAhead() const override { return m_shape->count >= 0; }
    void first() override;
    void next() override;
    bool eof() const override;
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;

private:
    // What a cursor and its clones share: the statement and its fields.
    struct FieldShape
    {
        std::string name;
        MariaColumn column;
        unsigned int decimals = 0; // digits of a second's fraction the server prints
        std::size_t bufferSize = 0;
        bool single = false; // a FLOAT, fetched as one
    };
    struct Shape
    {
        ResultReading reading = ResultReading::OnePass;
        int transaction = 0; // the session's snapshot the rows come from
        std::int64_t count = -1; // counted ahead; -1 when not
        std::vector<FieldShape> fields;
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

    MariaBinaryCursor(std::shared_ptr<MariaSession> session, std::shared_ptr<const Shape> shape);
    void bindFields() const;
    void execute() const;
    void fetch() const;
    // Makes the record at m_position current, running the statement again
    // when another cursor took the connection or this one is past it.
    void ensureRow() const;
    bool isLive() const { return m_session->streamOwner() == this; }

    std::shared_ptr<MariaSession> m_session;
    std::shared_ptr<const Shape> m_shape;
    mutable MysqlStatementPtr m_statement; // a clone's is prepared when it first reads
    mutable std::vector<Value> m_values;
    mutable std::vector<MYSQL_BIND> m_binds;
    std::int64_t m_position = 0;         // index of the current record
    mutable std::int64_t m_rowsRead = 0; // by the live execution of m_statement
    mutable bool m_eof = false;
};
