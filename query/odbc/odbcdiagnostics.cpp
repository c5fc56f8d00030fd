/*
 * Gathers every diagnostic record the driver holds for a handle into one text, and turns a failed
 * ODBC return into a QueryError carrying it. odbcDiagnostics reads records from 1 upward until a
 * read fails; checkOdbc calls it only for returns that odbcSucceeded does not accept and that are
 * not SQL_NO_DATA.
 */
#include "query/odbc/odbcdiagnostics.h"

#include "query/odbc/odbchandles.h"
#include "query/odbc/odbctext.h"
#include "query/queryerror.h"

#include <sqlucode.h>

#include <algorithm>
#include <vector>

OdbcDiagnostics odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    OdbcDiagnostics diagnostics;
    std::vector<char16_t> text(1024);
    for (SQLSMALLINT record = 1;; ++record) {
        char16_t state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN result = SQLGetDiagRecW(handleType, handle, record,
                                          reinterpret_cast<SQLWCHAR *>(state), &native,
                                          reinterpret_cast<SQLWCHAR *>(text.data()),
                                          SQLSMALLINT(text.size()), &length);
        // Lengths count characters without the terminator, so a length that fills the buffer means
        // the text was cut; the second read has room for all of it and its terminator.
        if (result == SQL_SUCCESS_WITH_INFO && std::size_t(length) >= text.size()) {
            // A message longer than the buffer: ask again for the whole of it.
            text.resize(std::size_t(length) + 1);
            result = SQLGetDiagRecW(handleType, handle, record,
                                    reinterpret_cast<SQLWCHAR *>(state), &native,
                                    reinterpret_cast<SQLWCHAR *>(text.data()),
                                    SQLSMALLINT(text.size()), &length);
        }
        if (!odbcSucceeded(result))
            break;
        // The min keeps a reported length from running past the buffer.
        std::string message = utf8FromUtf16(
            std::u16string_view(text.data(), std::min<std::size_t>(std::size_t(length), text.size() - 1)));
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        const std::string code = utf8FromUtf16(std::u16string_view(state, 5));
        // Only the first record's state is kept, while every record's text is joined, one per
        // line, each with its SQLSTATE.
        if (diagnostics.state.empty())
            diagnostics.state = code;
        if (!diagnostics.message.empty())
            diagnostics.message += '\n';
        diagnostics.message += message + " (SQLSTATE " + code + ")";
    }
    return diagnostics;
}

void checkOdbc(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char *what)
{
    if (odbcSucceeded(result) || result == SQL_NO_DATA)
        return;
    OdbcDiagnostics diagnostics = odbcDiagnostics(handleType, handle);
    // With no records, `what` names the step, as in "The ODBC driver failed to commit and said
    // nothing more".
    if (diagnostics.message.empty())
        throw QueryError(std::string("The ODBC driver failed ") + what + " and said nothing more");
    throw QueryError(diagnostics.message);
}
