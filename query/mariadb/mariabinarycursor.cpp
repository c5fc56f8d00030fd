// Reading a prepared statement's rows in the binary protocol.
#include "query/mariadb/mariabinarycursor.h"

#include "query/keptcursor.h"
#include "query/mariadb/mariatypes.h"
#include "query/onepass.h"
#include "query/queryerror.h"
#include "query/valuetext.h"

#include <algorithm>
#include <charconv>

namespace {

// Room for the value of most cells; a longer one is fetched on its own.
std::size_t bufferSize(const MYSQL_FIELD &field)
{
    return std::clamp<std::size_t>(field.length, 16, 65536);
}

// The statement's failure in the client library's words; a lost connection
// is told on the connection rather than on the statement.
std::string failure(MYSQL_STMT *statement, const MariaSession &session)
{
    if (const char *message = mysql_stmt_error(statement); message && *message)
        return session.errorMessage(mysql_stmt_errno(statement), message);
    if (const char *message = mysql_error(session.handle()); message && *message)
        return session.errorMessage();
    return "The database server stopped sending rows";
}

// ".123" for `decimals` digits of a second's fraction, as the server prints
// them; nothing for none.
void appendFraction(std::string &text, unsigned long microseconds, unsigned int decimals)
{
    if (decimals == 0)
        return;
    text += '.';
    for (unsigned int digits = decimals; digits < 6; ++digits)
        microseconds /= 10;
    appendZeroPadded(text, microseconds, int(decimals));
}

// The result of a statement that gives no rows: no fields, and the rows it
// changed (-1 when the server does not say).
std::unique_ptr<Cursor> noRows(std::int64_t changes)
{
    std::shared_ptr<KeptCursor::Result> result = KeptCursor::start({}, {});
    result->changes = changes;
    return KeptCursor::finish(std::move(result));
}

} // namespace

std::string_view MariaBinaryCursor::bytesOf(const Value &value)
{
    return std::string_view(value.length <= value.bytes.size() ? value.bytes.data()
                                                               : value.longValue.data(),
                            value.length);
}

MysqlStatementPtr MariaBinaryCursor::prepare(MariaSession &session, const std::string &statement)
{
    session.endStream();
    MysqlStatementPtr prepared(mysql_stmt_init(session.handle()));
    session.startWait();
    if (!prepared || mysql_stmt_prepare(prepared.get(), statement.data(), statement.size()) != 0 ||
        mysql_stmt_param_count(prepared.get()) != 0)
        return nullptr;
    return prepared;
}

std::unique_ptr<Cursor> MariaBinaryCursor::run(const std::shared_ptr<MariaSession> &session,
                                               MysqlStatementPtr prepared,
                                               std::optional<std::int64_t> count)
{
    session->endStream();
    MYSQL_STMT *handle = prepared.get();
    session->startWait();
    if (mysql_stmt_execute(handle) != 0)
        throw QueryError(failure(handle, *session));
    // A CALL always ends with a status of its own after its sets; a
    // compound statement has one set per query in it.
    if (mysql_stmt_more_results(handle))
        return keepLastSet(session, std::move(prepared));
    if (mysql_stmt_field_count(handle) == 0)
        return noRows(std::int64_t(mysql_stmt_affected_rows(handle)));
    return std::unique_ptr<Cursor>(
        new MariaBinaryCursor(session, handle, std::move(prepared), count.value_or(-1)));
}

std::unique_ptr<Cursor> MariaBinaryCursor::keepLastSet(const std::shared_ptr<MariaSession> &session,
                                                       MysqlStatementPtr statement)
{
    MYSQL_STMT *handle = statement.get();
    session->adoptStatement(handle, handle);
    // However this ends, the statement goes back to the session, which
    // closes it once the connection is free.
    struct Retire
    {
        MariaSession &session;
        MysqlStatementPtr &statement;
        ~Retire() { session.retire(statement.get(), std::move(statement)); }
    } retire{*session, statement};
    std::unique_ptr<Cursor> last;
    std::int64_t changes = -1;
    for (;;) {
        if (mysql_stmt_field_count(handle) > 0) {
            last.reset(); // an earlier set is not the result: its rows can go
            MariaBinaryCursor set(session, handle, nullptr, -1);
            last = keepRows(set);
        } else {
            changes = std::int64_t(mysql_stmt_affected_rows(handle));
        }
        session->startWait();
        const int more = mysql_stmt_next_result(handle);
        if (more > 0)
            throw QueryError(failure(handle, *session));
        if (more < 0)
            break;
    }
    session->endStream();
    return last ? std::move(last) : noRows(changes);
}

MariaBinaryCursor::MariaBinaryCursor(std::shared_ptr<MariaSession> session, MYSQL_STMT *statement,
                                     MysqlStatementPtr owned, std::int64_t count)
    : m_session(std::move(session)), m_statement(statement), m_owned(std::move(owned)),
      m_count(count)
{
    describeFields();
    bindFields();
    if (m_owned)
        m_session->adoptStatement(m_statement, m_statement);
    fetch();
}

MariaBinaryCursor::~MariaBinaryCursor()
{
    if (m_owned)
        m_session->retire(m_statement, std::move(m_owned));
}

void MariaBinaryCursor::describeFields()
{
    MysqlResultPtr described(mysql_stmt_result_metadata(m_statement));
    if (!described)
        throw QueryError(failure(m_statement, *m_session));
    const unsigned int fields = mysql_num_fields(described.get());
    const MYSQL_FIELD *field = mysql_fetch_fields(described.get());
    m_fields.resize(fields);
    for (unsigned int i = 0; i < fields; ++i) {
        FieldShape &into = m_fields[i];
        into.name.assign(field[i].name, field[i].name_length);
        into.column = mariaColumn(field[i]);
        // The server keeps at most six digits of a second.
        into.decimals = std::min(field[i].decimals, 6U);
        into.bufferSize = bufferSize(field[i]);
        into.single = field[i].type == MYSQL_TYPE_FLOAT;
    }
}

void MariaBinaryCursor::bindFields()
{
    const std::vector<FieldShape> &fields = m_fields;
    m_values.assign(fields.size(), Value{});
    m_binds.assign(fields.size(), MYSQL_BIND{});
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Value &value = m_values[i];
        MYSQL_BIND &bind = m_binds[i];
        bind.is_null = &value.isNull;
        bind.length = &value.length;
        if (fields[i].column.bits) { // BIT: its bytes, read as the text protocol's are
            value.bytes.resize(fields[i].bufferSize);
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = value.bytes.data();
            bind.buffer_length = value.bytes.size();
            continue;
        }
        switch (fields[i].column.kind) {
        case FieldKind::Integer:
        case FieldKind::Unsigned:
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &value.integer;
            bind.is_unsigned = fields[i].column.kind == FieldKind::Unsigned;
            break;
        case FieldKind::Float:
            // A FLOAT as the float it is: converting it is the cell's business.
            bind.buffer_type = fields[i].single ? MYSQL_TYPE_FLOAT : MYSQL_TYPE_DOUBLE;
            bind.buffer = fields[i].single ? static_cast<void *>(&value.single)
                                           : static_cast<void *>(&value.real);
            break;
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::DateTime:
            bind.buffer_type = fields[i].column.kind == FieldKind::Date   ? MYSQL_TYPE_DATE
                               : fields[i].column.kind == FieldKind::Time ? MYSQL_TYPE_TIME
                                                                          : MYSQL_TYPE_DATETIME;
            bind.buffer = &value.when;
            bind.buffer_length = sizeof value.when;
            break;
        default: // DECIMAL digits, strings, blobs, GEOMETRY: the bytes as sent
            value.bytes.resize(fields[i].bufferSize);
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = value.bytes.data();
            bind.buffer_length = value.bytes.size();
        }
    }
    if (mysql_stmt_bind_result(m_statement, m_binds.data()) != 0)
        throw QueryError(failure(m_statement, *m_session));
}

void MariaBinaryCursor::fetch() const
{
    m_session->startWait();
    const int status = mysql_stmt_fetch(m_statement);
    if (status == 0 || status == MYSQL_DATA_TRUNCATED) {
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            Value &value = m_values[i];
            if (value.isNull || m_binds[i].buffer_type != MYSQL_TYPE_STRING ||
                value.length <= value.bytes.size())
                continue;
            // Longer than the buffer: fetched whole into a buffer of its size.
            value.longValue.resize(value.length);
            MYSQL_BIND whole{};
            whole.buffer_type = MYSQL_TYPE_STRING;
            whole.buffer = value.longValue.data();
            whole.buffer_length = value.longValue.size();
            if (mysql_stmt_fetch_column(m_statement, &whole, unsigned(i), 0) != 0)
                throw QueryError(failure(m_statement, *m_session));
        }
        ++m_rowsRead;
        return;
    }
    m_eof = true;
    const std::string message =
        status == MYSQL_NO_DATA ? std::string() : failure(m_statement, *m_session);
    // A set of several leaves the statement's next set to its owner.
    if (m_owned && isLive())
        m_session->endStream();
    if (!message.empty())
        throw QueryError(message);
    if (m_count >= 0)
        checkRowsAsCounted(m_rowsRead, m_count);
}

std::int64_t MariaBinaryCursor::recordCount()
{
    if (m_count < 0)
        throwReadOnce();
    return m_count;
}

void MariaBinaryCursor::ensureRow() const
{
    if (m_eof || m_rowsRead == m_position + 1)
        return;
    // The statement runs once: a stream that another command ended is not
    // run again.
    if (!isLive())
        throw QueryError("The result is gone: another statement ran on its connection");
    while (!m_eof && m_rowsRead <= m_position)
        fetch();
}

bool MariaBinaryCursor::eof() const
{
    ensureRow();
    return m_eof;
}

void MariaBinaryCursor::first()
{
    if (m_position != 0)
        throwReadOnce();
}

void MariaBinaryCursor::next()
{
    ensureRow();
    if (m_eof)
        return;
    ++m_position;
    // Reading the next row now lets a failure of the server surface here,
    // where the caller moves, rather than in eof().
    ensureRow();
}

Cell MariaBinaryCursor::cell(int field) const
{
    ensureRow();
    const FieldShape &shape = m_fields.at(std::size_t(field));
    const Value &value = m_values.at(std::size_t(field));
    Cell cell;
    cell.kind = shape.column.kind;
    if (m_eof || value.isNull)
        return cell;
    cell.isNull = false;
    if (shape.column.bits) {
        mariaParseCell(cell, shape.column, bytesOf(value));
        return cell;
    }
    switch (shape.column.kind) {
    case FieldKind::Integer:
        cell.integer = value.integer;
        return cell;
    case FieldKind::Unsigned:
        cell.unsignedValue = static_cast<unsigned long long>(value.integer);
        return cell;
    case FieldKind::Float:
        cell.real = shape.single ? mariaFloatCell(shape.column, value.single)
                                 : mariaFloatCell(shape.column, value.real);
        return cell;
    case FieldKind::Date:
    case FieldKind::DateTime: {
        const MYSQL_TIME &when = value.when;
        cell.when = {int(when.year), int(when.month),  int(when.day),
                     int(when.hour), int(when.minute), int(when.second),
                     int(when.second_part)};
        if (when.month >= 1 && when.month <= 12 && when.day >= 1)
            return cell;
        // A zero date ("0000-00-00", a zero month or day) is no date: the
        // text the server would have sent, as the text protocol gives it.
        std::string &text = value.text;
        text.clear();
        appendIsoDateTime(text, cell.when, shape.column.kind == FieldKind::DateTime);
        if (shape.column.kind == FieldKind::DateTime)
            appendFraction(text, when.second_part, shape.decimals);
        cell = Cell{};
        cell.isNull = false;
        cell.bytes = text;
        return cell;
    }
    case FieldKind::Time: {
        const MYSQL_TIME &when = value.when;
        const unsigned long hours = when.day * 24UL + when.hour;
        cell.when = {0, 0, 0, int(hours), int(when.minute), int(when.second),
                     int(when.second_part)};
        if (!when.neg && hours < 24)
            return cell;
        // Negative, or a day and more: the server's words, as the text
        // protocol gives them ("-01:02:03", "838:59:59").
        std::string &text = value.text;
        text.clear();
        if (when.neg)
            text += '-';
        appendZeroPadded(text, hours, 2);
        text += ':';
        appendZeroPadded(text, when.minute, 2);
        text += ':';
        appendZeroPadded(text, when.second, 2);
        appendFraction(text, when.second_part, shape.decimals);
        cell = Cell{};
        cell.isNull = false;
        cell.bytes = text;
        return cell;
    }
    default:
        cell.bytes = bytesOf(value);
        return cell;
    }
}

std::unique_ptr<Cursor> MariaBinaryCursor::clone()
{
    throwReadOnce();
}
