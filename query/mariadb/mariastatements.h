// Reading MariaDB and MySQL statement text without a server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits `text` at the semicolons that end statements: semicolons inside
// quoted strings, quoted identifiers and comments do not count. Each
// statement comes back trimmed and without its semicolon; pieces holding only
// blanks and comments are dropped. Executable comments (/*! ... */) are
// statement text, as the server reads them.
std::vector<std::string_view> splitMariaStatements(std::string_view text);

// The first line of a statement, shortened, for naming it in a message.
std::string mariaStatementSummary(std::string_view statement);

// True when the field count the server gives for `statement` prepared tells
// whether it gives a result: for CREATE, ALTER, DROP, INSERT, UPDATE, SELECT
// and their kind it does. CALL, SHOW and a statement with RETURNING may give
// rows that their preparation announces as none, and anything else is not
// known to be told, so for them only running tells.
bool mariaPreparedFieldsTell(std::string_view statement);
