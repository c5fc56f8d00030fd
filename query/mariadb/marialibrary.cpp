// MariaDB Connector/C, loaded when the first mariadb:// or mysql:// address
// needs it (see query/clientlibrary.h). Each function the engine calls is
// defined here with mysql.h's declaration, so a signature that differs fails
// to compile.
#include "query/clientlibrary.h"

#include <mysql.h>

namespace {

ClientLibrary connector(ZARNO_MARIADB_SONAME, "MariaDB and MySQL");

} // namespace

#define ZARNO_MARIA(result, name, parameters, arguments)                                           \
    ZARNO_CLIENT_FUNCTION(connector, result, name, parameters, arguments)

// Connecting, options, and the connection's state.
ZARNO_MARIA(MYSQL *, mysql_init, (MYSQL * mysql), (mysql))
ZARNO_MARIA(MYSQL *, mysql_real_connect,
            (MYSQL * mysql, const char *host, const char *user, const char *passwd, const char *db,
             unsigned int port, const char *unix_socket, unsigned long clientflag),
            (mysql, host, user, passwd, db, port, unix_socket, clientflag))
ZARNO_MARIA(void, mysql_close, (MYSQL * sock), (sock))
ZARNO_MARIA(int, mysql_set_character_set, (MYSQL * mysql, const char *csname), (mysql, csname))
ZARNO_MARIA(int, mysql_ping, (MYSQL * mysql), (mysql))
ZARNO_MARIA(int, mariadb_cancel, (MYSQL * mysql), (mysql))
ZARNO_MARIA(unsigned int, mysql_errno, (MYSQL * mysql), (mysql))
ZARNO_MARIA(const char *, mysql_error, (MYSQL * mysql), (mysql))

// Text protocol.
ZARNO_MARIA(int, mysql_real_query, (MYSQL * mysql, const char *q, unsigned long length),
            (mysql, q, length))
ZARNO_MARIA(MYSQL_RES *, mysql_store_result, (MYSQL * mysql), (mysql))
ZARNO_MARIA(MYSQL_RES *, mysql_use_result, (MYSQL * mysql), (mysql))
ZARNO_MARIA(unsigned int, mysql_field_count, (MYSQL * mysql), (mysql))
ZARNO_MARIA(my_bool, mysql_more_results, (MYSQL * mysql), (mysql))
ZARNO_MARIA(int, mysql_next_result, (MYSQL * mysql), (mysql))
ZARNO_MARIA(unsigned int, mysql_num_fields, (MYSQL_RES * res), (res))
ZARNO_MARIA(MYSQL_FIELD *, mysql_fetch_fields, (MYSQL_RES * res), (res))
ZARNO_MARIA(MYSQL_ROW, mysql_fetch_row, (MYSQL_RES * result), (result))
ZARNO_MARIA(unsigned long *, mysql_fetch_lengths, (MYSQL_RES * result), (result))
ZARNO_MARIA(void, mysql_free_result, (MYSQL_RES * result), (result))
ZARNO_MARIA(unsigned long, mysql_real_escape_string,
            (MYSQL * mysql, char *to, const char *from, unsigned long length),
            (mysql, to, from, length))

// Binary protocol.
ZARNO_MARIA(MYSQL_STMT *, mysql_stmt_init, (MYSQL * mysql), (mysql))
ZARNO_MARIA(int, mysql_stmt_prepare, (MYSQL_STMT * stmt, const char *query, unsigned long length),
            (stmt, query, length))
ZARNO_MARIA(int, mysql_stmt_execute, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(int, mysql_stmt_fetch, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(int, mysql_stmt_fetch_column,
            (MYSQL_STMT * stmt, MYSQL_BIND *bind_arg, unsigned int column, unsigned long offset),
            (stmt, bind_arg, column, offset))
ZARNO_MARIA(unsigned long, mysql_stmt_param_count, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(my_bool, mysql_stmt_bind_result, (MYSQL_STMT * stmt, MYSQL_BIND *bnd), (stmt, bnd))
ZARNO_MARIA(my_bool, mysql_stmt_close, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(my_bool, mysql_stmt_free_result, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(MYSQL_RES *, mysql_stmt_result_metadata, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(unsigned int, mysql_stmt_errno, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(const char *, mysql_stmt_error, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(unsigned int, mysql_stmt_field_count, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(my_ulonglong, mysql_stmt_affected_rows, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(my_bool, mysql_stmt_more_results, (MYSQL_STMT * stmt), (stmt))
ZARNO_MARIA(int, mysql_stmt_next_result, (MYSQL_STMT * stmt), (stmt))

// Options, set and read one at a time: mysql_options() and
// mysql_get_option() take the one pointer every option the engine uses needs,
// without mysql_optionsv()'s variable argument list, which could not be
// passed on.
ZARNO_MARIA(int, mysql_options, (MYSQL * mysql, enum mysql_option option, const void *arg),
            (mysql, option, arg))
ZARNO_MARIA(int, mysql_get_option, (MYSQL * mysql, enum mysql_option option, void *arg),
            (mysql, option, arg))
