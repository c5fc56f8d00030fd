// The schema of an SQLite connection, read through its catalog tables.
#include "query/sqlite/sqliteschema.h"

#include "query/sqlite/sqlitehandles.h"

namespace {

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char *>(text) : std::string();
}

// Steps `statement` to its end, calling `row` for each row.
template <typename Row> void forEachRow(sqlite3 *db, sqlite3_stmt *statement, Row row)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        row(statement);
    if (rc != SQLITE_DONE)
        throw sqliteError(db);
}

std::vector<std::string> schemaNames(sqlite3 *db)
{
    std::vector<std::string> names;
    SqliteStatement list = prepareSqlite(db, "PRAGMA database_list");
    forEachRow(db, list.get(), [&](sqlite3_stmt *s) { names.push_back(columnText(s, 1)); });
    return names;
}

std::vector<SchemaColumn> columnsOf(sqlite3 *db, const SchemaTable &table)
{
    std::vector<SchemaColumn> columns;
    // table_xinfo also lists generated columns; hidden = 1 marks the hidden
    // columns of virtual tables, which a statement cannot select by *.
    SqliteStatement info =
        prepareSqlite(db, "SELECT name, type FROM pragma_table_xinfo(?1, ?2) WHERE hidden <> 1");
    sqlite3_bind_text(info.get(), 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(info.get(), 2, table.schema.c_str(), -1, SQLITE_TRANSIENT);
    forEachRow(db, info.get(), [&](sqlite3_stmt *s) {
        columns.push_back({columnText(s, 0), columnText(s, 1)});
    });
    return columns;
}

} // namespace

std::vector<SchemaTable> readSqliteSchema(sqlite3 *db)
{
    std::vector<SchemaTable> tables;
    for (const std::string &schema : schemaNames(db)) {
        const std::string sql = "SELECT name, type FROM " + quotedIdentifier(schema) +
                                ".sqlite_schema WHERE type IN ('table', 'view') "
                                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";
        SqliteStatement list = prepareSqlite(db, sql);
        forEachRow(db, list.get(), [&](sqlite3_stmt *s) {
            SchemaTable table;
            table.schema = schema;
            table.name = columnText(s, 0);
            table.isView = columnText(s, 1) == "view";
            // Unqualified names find main's and temp's tables.
            table.needsSchema = schema != "main" && schema != "temp";
            tables.push_back(std::move(table));
        });
    }
    for (SchemaTable &table : tables)
        table.columns = columnsOf(db, table);
    return tables;
}
