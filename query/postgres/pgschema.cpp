// The schema of a PostgreSQL database, read from its catalogs in one query.
#include "query/postgres/pgschema.h"

#include "query/postgres/pgsession.h"

namespace {

// One row per column (a relation without columns gives one row with a null
// column), ordered so that each relation's rows come together.
constexpr const char *kSchemaQuery = R"(
SELECT n.nspname, c.relname, c.relkind IN ('v', 'm'),
       n.nspname = ANY (pg_catalog.current_schemas(false)),
       a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
LEFT JOIN pg_catalog.pg_attribute a
       ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')
  AND (n.nspname = ANY (pg_catalog.current_schemas(false))
       OR (n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\_%'))
ORDER BY n.nspname, c.relname, a.attnum)";

} // namespace

std::vector<SchemaTable> readPgSchema(PgSession &session)
{
    PgResultPtr result = session.exec(kSchemaQuery);
    std::vector<SchemaTable> tables;
    const int rows = PQntuples(result.get());
    for (int row = 0; row < rows; ++row) {
        const std::string schema = PQgetvalue(result.get(), row, 0);
        const std::string name = PQgetvalue(result.get(), row, 1);
        if (tables.empty() || tables.back().schema != schema || tables.back().name != name) {
            SchemaTable table;
            table.schema = schema;
            table.name = name;
            table.isView = PQgetvalue(result.get(), row, 2)[0] == 't';
            table.needsSchema = PQgetvalue(result.get(), row, 3)[0] != 't';
            tables.push_back(std::move(table));
        }
        if (!PQgetisnull(result.get(), row, 4))
            tables.back().columns.push_back(
                {PQgetvalue(result.get(), row, 4), PQgetvalue(result.get(), row, 5)});
    }
    return tables;
}
