// Splitting statement text (PostgreSQL's and MariaDB's rules). Oracle: every
// statement is a non-empty piece of the text, in order and apart, with no
// blank at either end; and a PostgreSQL statement split again is that one
// statement. (Not so for MariaDB: "--" with no blank after it starts a
// comment only at the text's end, and a DELIMITER line counts only at the
// start of a line.)
#include "query/mariadb/mariastatements.h"
#include "query/postgres/pgstatements.h"
#include "query/statementtext.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void check(std::string_view text, const std::vector<std::string_view> &statements,
           std::vector<std::string_view> (*split)(std::string_view), bool splitsAgain)
{
    const char *from = text.data();
    for (std::string_view statement : statements) {
        if (statement.empty() || statement.data() < from ||
            statement.data() + statement.size() > text.data() + text.size() ||
            trimmedText(statement) != statement)
            std::abort();
        from = statement.data() + statement.size();
        if (splitsAgain) {
            const std::vector<std::string_view> again = split(statement);
            if (again.size() != 1 || again.front() != statement)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    check(text, splitPgStatements(text), &splitPgStatements, true);
    check(text, splitMariaStatements(text), &splitMariaStatements, false);
    return 0;
}
