// libpq, loaded when the first PostgreSQL address needs it (see
// query/clientlibrary.h). Each function the engine calls is defined here with
// libpq-fe.h's declaration, so a signature that differs fails to compile.
#include "query/clientlibrary.h"

#include <libpq-fe.h>

namespace {

// One object for the whole library, visible only in this file; every ZARNO_PQ definition below
// hands it to ZARNO_CLIENT_FUNCTION, so all the functions the engine calls come from this one
// library. Its name, "PostgreSQL", matches the engine's name in kPostgresEngine.
ClientLibrary libpq(ZARNO_LIBPQ_SONAME, "PostgreSQL");

} // namespace

// Saves naming the library in each definition. Here result is the return type, name the libpq
// function, and parameters its parameter list as declared in libpq-fe.h. The arguments are the
// same parameter names, bare, and they are what is passed on. They must list every parameter in
// the order of the parameter list, because a skipped or swapped name passes the wrong value under
// the right signature. Each group below follows this pattern, and a new libpq call the engine
// needs takes one more such definition here.
#define ZARNO_PQ(result, name, parameters, arguments)                                              \
    ZARNO_CLIENT_FUNCTION(libpq, result, name, parameters, arguments)

// Connecting, and the connection's state.
ZARNO_PQ(PGconn *, PQconnectdbParams,
         (const char *const *keywords, const char *const *values, int expand_dbname),
         (keywords, values, expand_dbname))
ZARNO_PQ(void, PQfinish, (PGconn * conn), (conn))
ZARNO_PQ(ConnStatusType, PQstatus, (const PGconn *conn), (conn))
ZARNO_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
ZARNO_PQ(char *, PQerrorMessage, (const PGconn *conn), (conn))
ZARNO_PQ(int, PQsocket, (const PGconn *conn), (conn))
ZARNO_PQ(int, PQconnectionNeedsPassword, (const PGconn *conn), (conn))
ZARNO_PQ(char *, PQuser, (const PGconn *conn), (conn))
ZARNO_PQ(PQnoticeProcessor, PQsetNoticeProcessor,
         (PGconn * conn, PQnoticeProcessor proc, void *arg), (conn, proc, arg))

// Reading addresses.
ZARNO_PQ(PQconninfoOption *, PQconninfoParse, (const char *conninfo, char **errmsg),
         (conninfo, errmsg))
ZARNO_PQ(void, PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))
ZARNO_PQ(void, PQfreemem, (void *ptr), (ptr))

// Cancelling.
ZARNO_PQ(PGcancel *, PQgetCancel, (PGconn * conn), (conn))
ZARNO_PQ(void, PQfreeCancel, (PGcancel * cancel), (cancel))
ZARNO_PQ(int, PQcancel, (PGcancel * cancel, char *errbuf, int errbufsize),
         (cancel, errbuf, errbufsize))

// Sending commands and reading what comes back.
ZARNO_PQ(int, PQsendQuery, (PGconn * conn, const char *query), (conn, query))
ZARNO_PQ(int, PQsendPrepare,
         (PGconn * conn, const char *stmtName, const char *query, int nParams,
          const Oid *paramTypes),
         (conn, stmtName, query, nParams, paramTypes))
ZARNO_PQ(int, PQsendDescribePrepared, (PGconn * conn, const char *stmt), (conn, stmt))
ZARNO_PQ(int, PQsendDescribePortal, (PGconn * conn, const char *portal), (conn, portal))
ZARNO_PQ(PGresult *, PQgetResult, (PGconn * conn), (conn))
ZARNO_PQ(int, PQisBusy, (PGconn * conn), (conn))
ZARNO_PQ(int, PQconsumeInput, (PGconn * conn), (conn))
ZARNO_PQ(int, PQgetCopyData, (PGconn * conn, char **buffer, int async), (conn, buffer, async))

// Results.
ZARNO_PQ(ExecStatusType, PQresultStatus, (const PGresult *res), (res))
ZARNO_PQ(char *, PQresultErrorMessage, (const PGresult *res), (res))
ZARNO_PQ(char *, PQresultErrorField, (const PGresult *res, int fieldcode), (res, fieldcode))
ZARNO_PQ(int, PQntuples, (const PGresult *res), (res))
ZARNO_PQ(int, PQnfields, (const PGresult *res), (res))
ZARNO_PQ(char *, PQfname, (const PGresult *res, int field_num), (res, field_num))
ZARNO_PQ(Oid, PQftype, (const PGresult *res, int field_num), (res, field_num))
ZARNO_PQ(char *, PQcmdTuples, (PGresult * res), (res))
ZARNO_PQ(char *, PQgetvalue, (const PGresult *res, int tup_num, int field_num),
         (res, tup_num, field_num))
ZARNO_PQ(int, PQgetlength, (const PGresult *res, int tup_num, int field_num),
         (res, tup_num, field_num))
ZARNO_PQ(int, PQgetisnull, (const PGresult *res, int tup_num, int field_num),
         (res, tup_num, field_num))
ZARNO_PQ(void, PQclear, (PGresult * res), (res))
ZARNO_PQ(PGresult *, PQmakeEmptyPGresult, (PGconn * conn, ExecStatusType status), (conn, status))
