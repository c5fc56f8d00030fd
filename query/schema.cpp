// Writing names from the schema into statement text.
#include "query/schema.h"

#include <algorithm>
#include <array>

namespace {

// Words that are reserved in SQLite or PostgreSQL and so cannot stand as a
// bare name; quoting a word that did not need it is harmless.
constexpr std::array kKeywords = {"abort",
                                  "add",
                                  "all",
                                  "alter",
                                  "analyse",
                                  "analyze",
                                  "and",
                                  "any",
                                  "array",
                                  "as",
                                  "asc",
                                  "asymmetric",
                                  "attach",
                                  "between",
                                  "both",
                                  "by",
                                  "case",
                                  "cast",
                                  "check",
                                  "collate",
                                  "column",
                                  "constraint",
                                  "create",
                                  "cross",
                                  "current_date",
                                  "current_time",
                                  "current_timestamp",
                                  "current_user",
                                  "default",
                                  "deferrable",
                                  "delete",
                                  "desc",
                                  "detach",
                                  "distinct",
                                  "do",
                                  "drop",
                                  "else",
                                  "end",
                                  "escape",
                                  "except",
                                  "exists",
                                  "false",
                                  "fetch",
                                  "for",
                                  "foreign",
                                  "from",
                                  "full",
                                  "glob",
                                  "grant",
                                  "group",
                                  "having",
                                  "if",
                                  "ilike",
                                  "in",
                                  "index",
                                  "initially",
                                  "inner",
                                  "insert",
                                  "intersect",
                                  "into",
                                  "is",
                                  "isnull",
                                  "join",
                                  "key",
                                  "lateral",
                                  "leading",
                                  "left",
                                  "like",
                                  "limit",
                                  "localtime",
                                  "localtimestamp",
                                  "match",
                                  "natural",
                                  "not",
                                  "notnull",
                                  "null",
                                  "offset",
                                  "on",
                                  "only",
                                  "or",
                                  "order",
                                  "outer",
                                  "over",
                                  "placing",
                                  "pragma",
                                  "primary",
                                  "references",
                                  "regexp",
                                  "returning",
                                  "right",
                                  "select",
                                  "session_user",
                                  "set",
                                  "similar",
                                  "some",
                                  "symmetric",
                                  "table",
                                  "then",
                                  "to",
                                  "trailing",
                                  "transaction",
                                  "true",
                                  "union",
                                  "unique",
                                  "update",
                                  "user",
                                  "using",
                                  "vacuum",
                                  "values",
                                  "variadic",
                                  "view",
                                  "when",
                                  "where",
                                  "window",
                                  "with"};

// True only for a non-empty name made of lower-case ASCII letters, digits and underscores, so
// "orders_2" stays bare while "Orders" or "order lines" get quoted. Each byte is checked as a
// char, so any non-ASCII byte in a UTF-8 name also makes it false.
bool isPlainWord(std::string_view name)
{
    // A leading digit would read as the start of a number, so "2nd" is not plain; an empty name is
    // not plain either and so comes out quoted.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // Comparing character ranges rather than calling std::islower keeps the test independent
        // of the locale and of whether char is signed.
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

std::string quotedIdentifier(std::string_view name, char quote)
{
    // The lookup compares the whole name exactly against lower-case words, so it matches only
    // lower-case keywords. "Select" is still quoted, because its upper-case letter already fails
    // isPlainWord.
    const bool keyword = std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end();
    // Both tests must pass for the name to go bare: "orders" returns unchanged, while "order" is a
    // keyword and becomes "order" between quote characters.
    if (isPlainWord(name) && !keyword)
        return std::string(name);
    // The same character opens and closes the name, so the caller's `quote` decides the engine's
    // style: '"' or '`'.
    std::string quoted(1, quote);
    for (char c : name) {
        // A quote character inside the name is doubled, the SQL way of writing it within a quoted
        // name. With '"', a"b becomes "a""b"; with '`', a`b becomes `a``b`. Any other character,
        // including the other kind of quote, is copied as it is.
        if (c == quote)
            quoted += quote;
        quoted += c;
    }
    quoted += quote;
    return quoted;
}

std::string qualifiedName(const SchemaTable &table)
{
    // Without needsSchema the table's own name is enough, quoted only if it needs it.
    if (!table.needsSchema)
        return quotedIdentifier(table.name, table.quote);
    // Schema and name are each quoted on their own and joined by a dot. For example, schema
    // "sales" and name "Order Lines" give sales."Order Lines". Quoting the joined text whole would
    // instead name a single table with a dot in its name.
    return quotedIdentifier(table.schema, table.quote) + "." +
           quotedIdentifier(table.name, table.quote);
}
