// Reading PostgreSQL statement text without a server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits `text` at the semicolons that end statements, as psql does:
// semicolons inside quoted strings (also E'' and dollar quoting), quoted
// identifiers, comments and parentheses do not count, nor do those in the
// BEGIN ATOMIC ... END body of a CREATE [OR REPLACE] FUNCTION or PROCEDURE
// (with CASE ... END nested in it). Each statement comes back trimmed and
// without its semicolon; pieces holding only blanks and comments are dropped.
std::vector<std::string_view> splitPgStatements(std::string_view text);

// The first line of a statement, shortened, for naming it in a message.
std::string pgStatementSummary(std::string_view statement);
