// The option files MariaDB Connector/C reads when it connects, less those
// that any user of the machine may write.
#pragma once

#include <mysql.h>

// Has the connection of `mysql` read the client groups of the option files
// the library reads by default (/etc/my.cnf, /etc/mysql/my.cnf,
// $MARIADB_HOME/my.cnf or else $MYSQL_HOME/my.cnf, ~/.my.cnf), except a file
// that every user may write: such a file could name another server, a
// plugin or a login, so it is left out, as the mariadb client leaves it out,
// with the client's warning on standard error (once for each file while the
// program runs). The library reads the files in mysql_real_connect(); the
// object must live until that returns.
class MariaOptionFiles
{
public:
    explicit MariaOptionFiles(MYSQL *mysql);
    ~MariaOptionFiles();
    MariaOptionFiles(const MariaOptionFiles &) = delete;
    MariaOptionFiles &operator=(const MariaOptionFiles &) = delete;

private:
    int m_list = -1; // the files left to read, when some are left out
};
