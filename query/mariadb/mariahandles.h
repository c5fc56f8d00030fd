// Owning handles of the MariaDB Connector/C.
#pragma once

#include <mysql.h>

#include <memory>

struct MysqlDeleter
{
    void operator()(MYSQL *mysql) const { mysql_close(mysql); }
};
struct MysqlResultDeleter
{
    // A streamed result reads (and drops) its remaining rows here, so that the
    // connection can take the next command.
    void operator()(MYSQL_RES *result) const { mysql_free_result(result); }
};
struct MysqlStatementDeleter
{
    // Reads (and drops) the rows still on their way, as for a result.
    void operator()(MYSQL_STMT *statement) const { mysql_stmt_close(statement); }
};
using MysqlPtr = std::unique_ptr<MYSQL, MysqlDeleter>;
using MysqlStatementPtr = std::unique_ptr<MYSQL_STMT, MysqlStatementDeleter>;
using MysqlResultPtr = std::unique_ptr<MYSQL_RES, MysqlResultDeleter>;
