// A PostgreSQL result streamed once with COPY ... TO STDOUT.
//
// For a result that is read once from the first record to the last (the
// batch exporter's), this is the fastest way the server has to send rows:
// one stream with no request per batch, and the server's cheapest output
// path. It is only used for a plain scan of one table, which the server can
// count with count(*) and then scan again in the same snapshot, giving the
// same rows: the count and the COPY go to the server as one command text, so
// the server moves from one to the other without waiting for the program.
// The rows come in the binary format when every field's type can be read in
// it (pgcopybinary.h), in the text format otherwise.
#pragma once

#include "query/cursor.h"
#include "query/postgres/pgsession.h"

#include <string_view>
#include <vector>

class PgCopyCursor : public Cursor
{
public:
    // Counts and starts the rows of `statement`, a query whose fields
    // `described` gives, and stands on the first record: counted by
    // `count`, a query that gives the same number in the same snapshot,
    // when given, else by count(*) over the statement. Returns null, with
    // the transaction as it was, when the server will not count or COPY it.
    static std::unique_ptr<Cursor> start(std::shared_ptr<PgSession> session,
                                         const std::string &statement, const PGresult *described,
                                         const std::string &count = {});
    ~PgCopyCursor() override;

    int fieldCount() const override { return int(m_names.size()); }
    const std::string &fieldName(int field) const override { return m_names.at(field); }
    FieldKind fieldKind(int field) const override { return m_kinds.at(field); }
    std::int64_t recordCount() override { return m_count; }
    // Only a plain scan of one table is copied: counted in the same snapshot.
    bool countsAhead() const override { return true; }
    void first() override;
    void next() override;
    bool eof() const override { return m_eof; }
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;

private:
    explicit PgCopyCursor(std::shared_ptr<PgSession> session) : m_session(std::move(session)) {}
    void readRow();
    // Reads the next COPY message into m_row; false after the last one.
    bool readMessage();
    // After the last message: checks how the COPY ended.
    void finish();
    void freeRow();

    std::shared_ptr<PgSession> m_session;
    std::vector<std::string> m_names;
    std::vector<FieldKind> m_kinds;
    std::vector<unsigned int> m_types; // the fields' type OIDs
    bool m_binary = false;
    bool m_headerRead = false;   // the binary format's header
    std::string_view m_unread;   // binary rows of m_row not read yet
    std::int64_t m_count = 0;
    std::int64_t m_rowsRead = 0;
    bool m_eof = false;
    char *m_row = nullptr; // libpq's buffer for the current COPY message
    std::vector<std::string_view> m_values; // into m_row; a null view for NULL
    // Decoded bytes of Binary cells, one buffer per field, reused.
    mutable std::vector<std::string> m_scratch;
};
