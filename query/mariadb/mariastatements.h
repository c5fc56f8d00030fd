// Reading MariaDB and MySQL statement text without a server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits `text` at the semicolons that end statements: semicolons inside
// quoted strings, quoted identifiers, comments and the server's compound
// statements (a routine's, trigger's or event's BEGIN ... END body, BEGIN NOT
// ATOMIC ... END, IF ... END IF and the loops) do not count. As in the
// mariadb client, a line "DELIMITER //" makes // end statements instead,
// until the next DELIMITER line; those lines are not statements. Each
// statement comes back trimmed and without its delimiter; pieces holding only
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
