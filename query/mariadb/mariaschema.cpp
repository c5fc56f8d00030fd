// Reading the schema from information_schema, one query for every column.
#include "query/mariadb/mariaschema.h"

#include "query/mariadb/mariasession.h"

namespace {

constexpr const char *kSchemaQuery =
    "SELECT c.TABLE_SCHEMA, c.TABLE_NAME, t.TABLE_TYPE, c.COLUMN_NAME, c.COLUMN_TYPE,"
    " c.TABLE_SCHEMA = DATABASE()"
    " FROM information_schema.COLUMNS c"
    " JOIN information_schema.TABLES t"
    "   ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME"
    " WHERE c.TABLE_SCHEMA NOT IN"
    "   ('mysql', 'information_schema', 'performance_schema', 'sys')"
    " ORDER BY c.TABLE_SCHEMA, c.TABLE_NAME, c.ORDINAL_POSITION";

std::string field(MYSQL_ROW row, const unsigned long *lengths, int i)
{
    return row[i] ? std::string(row[i], lengths[i]) : std::string();
}

} // namespace

std::vector<SchemaTable> readMariaSchema(MariaSession &session)
{
    // Reading the schema takes the connection: a cursor streaming on it
    // reads its statement again when it next moves, in the same snapshot.
    static const char owner = 0;
    session.startStream(&owner, &owner, kSchemaQuery);
    std::vector<SchemaTable> tables;
    while (MYSQL_ROW row = session.fetch()) {
        const unsigned long *lengths = session.lengths();
        std::string schema = field(row, lengths, 0);
        std::string name = field(row, lengths, 1);
        if (tables.empty() || tables.back().schema != schema || tables.back().name != name) {
            SchemaTable table;
            table.schema = std::move(schema);
            table.name = std::move(name);
            table.isView = field(row, lengths, 2) == "VIEW";
            table.needsSchema = field(row, lengths, 5) != "1";
            table.quote = '`';
            tables.push_back(std::move(table));
        }
        tables.back().columns.push_back({field(row, lengths, 3), field(row, lengths, 4)});
    }
    return tables;
}
