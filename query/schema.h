// What a database holds, as the SQL page's schema panel lists it: its tables
// and views with their columns, in plain data read by each engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SchemaColumn
{
    std::string name;
    std::string type; // as declared; may be empty (SQLite allows that)
};

struct SchemaTable
{
    std::string schema; // "main", an attached database's name, "public", ...
    std::string name;
    bool isView = false;
    // True when a statement must name the schema to reach the table: an
    // attached SQLite database, a PostgreSQL schema off the search path.
    bool needsSchema = false;
    // How the engine quotes a name: '"' for SQLite and PostgreSQL, '`' for
    // MariaDB and MySQL (whose double quotes make a string).
    char quote = '"';
    std::vector<SchemaColumn> columns;
};

// `name` as a statement writes it: unchanged when it is a plain lower-case
// word that is no keyword, otherwise between `quote` characters with any
// quote character inside doubled.
std::string quotedIdentifier(std::string_view name, char quote = '"');

// The table's name as a statement writes it, with its schema when needed:
// `orders`, `sales.orders`, `"Order Lines"`.
std::string qualifiedName(const SchemaTable &table);
