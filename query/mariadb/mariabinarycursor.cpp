// Streaming a prepared statement's rows in the binary protocol.
#include "query/mariadb/mariabinarycursor.h"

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

} // namespace

std::unique_ptr<Cursor> MariaBinaryCursor::start(std::shared_ptr<MariaSession> session,
                                                 const std::string &statement, std::int64_t count)
{
    MysqlStatementPtr prepared(mysql_stmt_init(session->handle()));
    if (!prepared || mysql_stmt_prepare(prepared.get(), statement.data(), statement.size()) != 0 ||
        mysql_stmt_param_count(prepared.get()) != 0)
        return nullptr;
    MysqlResultPtr described(mysql_stmt_result_metadata(prepared.get()));
    if (!described)
        return nullptr;
    const unsigned int fields = mysql_num_fields(described.get());
    const MYSQL_FIELD *field = mysql_fetch_fields(described.get());
    std::unique_ptr<MariaBinaryCursor> cursor(new MariaBinaryCursor(session));
    cursor->m_fields.resize(fields);
    for (unsigned int i = 0; i < fields; ++i) {
        if (!mariaReadsInBinary(field[i]))
            return nullptr;
        Field &into = cursor->m_fields[i];
        into.name.assign(field[i].name, field[i].name_length);
        into.kind = mariaColumn(field[i]).kind;
        into.decimals = field[i].decimals;
        into.bytes.resize(bufferSize(field[i]));
    }
    cursor->m_statement = std::move(prepared);
    cursor->m_count = count;
    cursor->bindFields();
    session->startWait();
    if (mysql_stmt_execute(cursor->m_statement.get()) != 0)
        throw QueryError(failure(cursor->m_statement.get(), *session));
    cursor->fetch();
    return cursor;
}

MariaBinaryCursor::~MariaBinaryCursor() = default;

void MariaBinaryCursor::bindFields()
{
    m_binds.assign(m_fields.size(), MYSQL_BIND{});
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        Field &field = m_fields[i];
        MYSQL_BIND &bind = m_binds[i];
        bind.is_null = &field.isNull;
        bind.length = &field.length;
        switch (field.kind) {
        case FieldKind::Integer:
        case FieldKind::Unsigned:
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &field.integer;
            bind.is_unsigned = field.kind == FieldKind::Unsigned;
            break;
        case FieldKind::Float:
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &field.real;
            break;
        case FieldKind::Date:
        case FieldKind::DateTime:
            bind.buffer_type =
                field.kind == FieldKind::Date ? MYSQL_TYPE_DATE : MYSQL_TYPE_DATETIME;
            bind.buffer = &field.when;
            bind.buffer_length = sizeof field.when;
            break;
        default: // DECIMAL digits, strings and blobs: the bytes as sent
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = field.bytes.data();
            bind.buffer_length = field.bytes.size();
        }
    }
    if (mysql_stmt_bind_result(m_statement.get(), m_binds.data()) != 0)
        throw QueryError(failure(m_statement.get(), *m_session));
}

void MariaBinaryCursor::fetch()
{
    m_session->startWait();
    const int status = mysql_stmt_fetch(m_statement.get());
    if (status == 0 || status == MYSQL_DATA_TRUNCATED) {
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            Field &field = m_fields[i];
            if (field.isNull || m_binds[i].buffer_type != MYSQL_TYPE_STRING ||
                field.length <= field.bytes.size())
                continue;
            // Longer than the buffer: fetched whole into a buffer of its size.
            field.longValue.resize(field.length);
            MYSQL_BIND whole{};
            whole.buffer_type = MYSQL_TYPE_STRING;
            whole.buffer = field.longValue.data();
            whole.buffer_length = field.longValue.size();
            if (mysql_stmt_fetch_column(m_statement.get(), &whole, unsigned(i), 0) != 0)
                throw QueryError(failure(m_statement.get(), *m_session));
        }
        ++m_rowsRead;
        return;
    }
    m_eof = true;
    if (status != MYSQL_NO_DATA)
        throw QueryError(failure(m_statement.get(), *m_session));
    checkRowsAsCounted(m_rowsRead, m_count);
}

void MariaBinaryCursor::first()
{
    checkAtFirstRecord(m_rowsRead, m_eof, m_count);
}

void MariaBinaryCursor::next()
{
    if (!m_eof)
        fetch();
}

Cell MariaBinaryCursor::cell(int field) const
{
    const Field &value = m_fields.at(std::size_t(field));
    Cell cell;
    cell.kind = value.kind;
    if (m_eof || value.isNull)
        return cell;
    cell.isNull = false;
    switch (value.kind) {
    case FieldKind::Integer:
        cell.integer = value.integer;
        return cell;
    case FieldKind::Unsigned:
        cell.unsignedValue = static_cast<unsigned long long>(value.integer);
        return cell;
    case FieldKind::Float:
        cell.real = value.real;
        return cell;
    case FieldKind::Date:
    case FieldKind::DateTime: {
        const MYSQL_TIME &when = value.when;
        cell.when = {int(when.year), int(when.month),  int(when.day),
                     int(when.hour), int(when.minute), int(when.second)};
        if (when.month >= 1 && when.month <= 12 && when.day >= 1)
            return cell;
        // A zero date ("0000-00-00", a zero month or day) is no date: the
        // text the server would have sent, as the text protocol gives it.
        std::string &text = value.text;
        text.clear();
        appendIsoDateTime(text, cell.when, value.kind == FieldKind::DateTime);
        if (value.kind == FieldKind::DateTime && value.decimals > 0) {
            text += '.';
            unsigned long fraction = when.second_part;
            for (unsigned int digits = value.decimals; digits < 6; ++digits)
                fraction /= 10;
            appendZeroPadded(text, fraction, int(value.decimals));
        }
        cell = Cell{};
        cell.isNull = false;
        cell.bytes = text;
        return cell;
    }
    default:
        cell.bytes = std::string_view(value.length <= value.bytes.size() ? value.bytes.data()
                                                                         : value.longValue.data(),
                                      value.length);
        return cell;
    }
}

std::unique_ptr<Cursor> MariaBinaryCursor::clone()
{
    throwReadOnce();
}
