#include "query/odbc/odbcconnection.h"

#include "query/queryerror.h"

std::unique_ptr<Connection> openOdbcConnection(const std::string &, LoginPrompt *,
                                               const ConnectionSettings &)
{
    throw QueryError(QueryFailure::Connection, "ODBC is not built yet");
}
