/*
 * Builds the schema panel's list of tables from two catalog calls on one connection: SQLTablesW
 * lists every table and view, keyed by catalog, schema and name, and SQLColumnsW then lists the
 * columns of all tables, each appended to the table with the same key in the order the driver
 * returns them. Cells are read with SQLGetData as UTF-16 and turned to UTF-8. Last, each table is
 * marked whether its schema must be shown, and the tables are sorted by schema and name.
 */
#include "query/odbc/odbcschema.h"

#include "query/odbc/odbcdiagnostics.h"
#include "query/odbc/odbchandles.h"
#include "query/odbc/odbctext.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

// Allocates a statement handle on the connection `database` and wraps it in an OdbcStatement.
OdbcStatement newStatement(SQLHDBC database)
{
    SQLHANDLE handle = nullptr;
    checkOdbc(SQLAllocHandle(SQL_HANDLE_STMT, database, &handle), SQL_HANDLE_DBC, database,
              "to start reading the tables");
    return OdbcStatement(handle);
}

// Column `column` of the current row as UTF-8; empty for NULL.
std::string textAt(SQLHSTMT statement, SQLUSMALLINT column)
{
    // Pieces are gathered as UTF-16 and converted once at the end, so a surrogate pair split
    // between two pieces still joins.
    std::u16string text;
    char16_t piece[256];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN result =
            SQLGetData(statement, column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
        if (result == SQL_NO_DATA || indicator == SQL_NULL_DATA)
            break;
        checkOdbc(result, SQL_HANDLE_STMT, statement, "to read the tables");
        // One unit of each piece holds the terminator. The indicator gives the bytes still left;
        // when that is unknown or more than fits, the piece is full. A 300-unit name reads 255
        // units with SQL_SUCCESS_WITH_INFO, then 45 with SQL_SUCCESS, which ends the loop.
        const std::size_t full = std::size(piece) - 1;
        const std::size_t units = indicator == SQL_NO_TOTAL || std::size_t(indicator) / 2 > full
                                      ? full
                                      : std::size_t(indicator) / 2;
        text.append(piece, units);
        if (result == SQL_SUCCESS)
            break;
    }
    return utf8FromUtf16(text);
}

std::u16string wide(const char *text)
{
    return utf16FromUtf8(text);
}

using TableKey = std::tuple<std::string, std::string, std::string>; // catalog, schema, name

} // namespace

std::vector<SchemaTable> readOdbcSchema(SQLHDBC database, char quote)
{
    std::map<TableKey, SchemaTable> tables;
    {
        OdbcStatement statement = newStatement(database);
        // Mutable copies, since the wide functions take non-const SQLWCHAR pointers; the pattern
        // '%' matches every table name.
        std::u16string all = wide("%"), kinds = wide("TABLE,VIEW");
        checkOdbc(SQLTablesW(statement.get(), nullptr, 0, nullptr, 0,
                             reinterpret_cast<SQLWCHAR *>(all.data()), SQL_NTS,
                             reinterpret_cast<SQLWCHAR *>(kinds.data()), SQL_NTS),
                  SQL_HANDLE_STMT, statement.get(), "to list the tables");
        for (;;) {
            const SQLRETURN result = SQLFetch(statement.get());
            if (result == SQL_NO_DATA)
                break;
            checkOdbc(result, SQL_HANDLE_STMT, statement.get(), "to list the tables");
            TableKey key{textAt(statement.get(), 1), textAt(statement.get(), 2),
                         textAt(statement.get(), 3)};
            SchemaTable table;
            // A driver that reports a catalog but no schema has its catalog shown as the schema.
            table.schema = !std::get<1>(key).empty() ? std::get<1>(key) : std::get<0>(key);
            table.name = std::get<2>(key);
            table.isView = textAt(statement.get(), 4) == "VIEW";
            table.quote = quote;
            // emplace keeps the first row of any key listed twice.
            tables.emplace(std::move(key), std::move(table));
        }
    }
    {
        OdbcStatement statement = newStatement(database);
        std::u16string all = wide("%");
        checkOdbc(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0,
                              reinterpret_cast<SQLWCHAR *>(all.data()), SQL_NTS,
                              reinterpret_cast<SQLWCHAR *>(all.data()), SQL_NTS),
                  SQL_HANDLE_STMT, statement.get(), "to list the columns");
        for (;;) {
            const SQLRETURN result = SQLFetch(statement.get());
            if (result == SQL_NO_DATA)
                break;
            checkOdbc(result, SQL_HANDLE_STMT, statement.get(), "to list the columns");
            TableKey key{textAt(statement.get(), 1), textAt(statement.get(), 2),
                         textAt(statement.get(), 3)};
            auto table = tables.find(key);
            if (table == tables.end())
                continue; // a system table's, or one SQLTables did not list
            std::string name = textAt(statement.get(), 4);
            textAt(statement.get(), 5); // DATA_TYPE: read in order, for drivers that need it
            // Column 6 is TYPE_NAME, the type as the data source names it.
            table->second.columns.push_back({std::move(name), textAt(statement.get(), 6)});
        }
    }
    // A schema is named only where there is more than one to tell apart.
    std::set<std::string> schemas;
    for (const auto &[key, table] : tables)
        schemas.insert(table.schema);
    std::vector<SchemaTable> sorted;
    for (auto &[key, table] : tables) {
        // With tables in 'dbo' and 'sales', both get needsSchema; with 'main' alone, none does. A
        // table whose schema is empty never does.
        table.needsSchema = schemas.size() > 1 && !table.schema.empty();
        sorted.push_back(std::move(table));
    }
    // The map orders by catalog first; the stable sort keeps that order among tables of equal
    // schema and name from different catalogs.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SchemaTable &a, const SchemaTable &b) {
        return std::tie(a.schema, a.name) < std::tie(b.schema, b.name);
    });
    return sorted;
}
