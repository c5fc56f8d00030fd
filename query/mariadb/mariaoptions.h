// Setting the options a MariaDB address carries after '?' on a connection.
#pragma once

#include <mysql.h>

#include <string>

// Sets option `name` (lower case, '-' for '_') to `value` on `mysql` before it
// connects. Throws QueryError for an unknown name or value.
void applyMariaOption(MYSQL *mysql, const std::string &name, const std::string &value);
