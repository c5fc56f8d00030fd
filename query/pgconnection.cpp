/*
 * Opening a connection here always throws QueryError, and redacting a database address returns it
 * unchanged.
 */
#include "query/pgconnection.h"
#include "query/queryerror.h"

// Placeholder until the libpq backend lands.
std::unique_ptr<Connection> openPostgresConnection(const std::string &, LoginPrompt *)
{
    throw QueryError("PostgreSQL databases are not supported yet");
}

std::string redactPostgresDatabase(const std::string &database)
{
    return database;
}
