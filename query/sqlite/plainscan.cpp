// The check reads the statement's compiled program (EXPLAIN) and accepts it
// only when every instruction is on a short list of those a plain scan is
// made of. SQLite does not promise that the program keeps its form from one
// version to the next; an instruction the list does not hold makes the
// statement "not plain", which costs time (its rows are kept) but is never
// wrong.
#include "query/sqlite/plainscan.h"

#include "query/sqlite/sqlitehandles.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

constexpr std::string_view kPlainInstructions[] = {
    "Add",          "Affinity",  "And",          "BitAnd",      "BitNot",    "BitOr",
    "Cast",         "Column",    "ColumnsUsed",  "Concat",      "Copy",      "DecrJumpZero",
    "DeferredSeek", "Divide",    "Eq",           "Explain",     "Ge",        "Goto",
    "Gt",           "Halt",      "IdxGE",        "IdxGT",       "IdxLE",     "IdxLT",
    "IdxRowid",     "If",        "IfNot",        "IfPos",       "Init",      "Int64",
    "Integer",      "IsNull",    "IsTrue",       "Last",        "Le",        "Lt",
    "Multiply",     "MustBeInt", "Ne",           "Next",        "Noop",      "Not",
    "NotExists",    "NotNull",   "Null",         "OffsetLimit", "OpenRead",  "Or",
    "Prev",         "Real",      "RealAffinity", "Remainder",   "ResultRow", "Rewind",
    "Rowid",        "SCopy",     "String",       "String8",     "Subtract",  "Transaction",
};

} // namespace

bool isPlainScan(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *raw = nullptr;
    std::string explain = "EXPLAIN " + sql;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    SqliteStatement program(raw);
    int opened = 0;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        auto text = reinterpret_cast<const char *>(sqlite3_column_text(raw, 1));
        std::string_view instruction = text ? text : "";
        if (std::find(std::begin(kPlainInstructions), std::end(kPlainInstructions), instruction) ==
            std::end(kPlainInstructions))
            return false;
        if (instruction == "OpenRead" && ++opened > 2)
            return false; // a table and one of its indexes, no more
    }
    return true;
}
