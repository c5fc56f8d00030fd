// A MariaDB result read once in the binary protocol.
//
// For the batch exporter, which reads a result once from the first record to
// the last, the statement is prepared and its rows stream in the binary
// protocol: the server sends numbers and dates as they are stored instead
// of printing each one, which costs it far less per row than the text
// protocol. Each value becomes the very Cell its text form would parse to,
// so the file is the same either way. Only results whose every field is of
// a type read here are streamed so (integers, DOUBLE, DECIMAL, strings and
// blobs, DATE, DATETIME, TIMESTAMP); any other goes the text protocol's way.
// (YEAR, FLOAT, TIME and BIT are left to it: their text forms are the
// server's own rounding and spelling.)
#pragma once

#include "query/cursor.h"
#include "query/mariadb/mariahandles.h"
#include "query/mariadb/mariasession.h"

#include <string>
#include <vector>

class MariaBinaryCursor : public Cursor
{
public:
    // Prepares and runs `statement` in the session's open snapshot, whose
    // rows were counted as `count`, and stands on the first record. Null,
    // with nothing run, when the statement cannot be prepared or has a field
    // of another type. While the cursor lives, nothing else may use the
    // session. Throws QueryError when the statement fails.
    static std::unique_ptr<Cursor> start(std::shared_ptr<MariaSession> session,
                                         const std::string &statement, std::int64_t count);
    ~MariaBinaryCursor() override;

    int fieldCount() const override { return int(m_fields.size()); }
    const std::string &fieldName(int field) const override { return m_fields.at(field).name; }
    FieldKind fieldKind(int field) const override { return m_fields.at(field).kind; }
    std::int64_t recordCount() override { return m_count; }
    void first() override;
    void next() override;
    bool eof() const override { return m_eof; }
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;

private:
    // One field's description and the buffers its value is fetched into.
    struct Field
    {
        std::string name;
        FieldKind kind = FieldKind::Text;
        unsigned int decimals = 0; // digits of a second's fraction the server prints
        long long integer = 0;
        double real = 0;
        MYSQL_TIME when{};
        std::string bytes; // DECIMAL digits, strings and blobs
        std::string longValue; // a value longer than `bytes`, fetched on its own
        unsigned long length = 0;
        my_bool isNull = 0;
        mutable std::string text; // a zero date in the server's words
    };

    explicit MariaBinaryCursor(std::shared_ptr<MariaSession> session)
        : m_session(std::move(session))
    {
    }
    void bindFields();
    void fetch();

    std::shared_ptr<MariaSession> m_session;
    MysqlStatementPtr m_statement;
    std::vector<Field> m_fields;
    std::vector<MYSQL_BIND> m_binds;
    std::int64_t m_count = 0;
    std::int64_t m_rowsRead = 0;
    bool m_eof = false;
};
