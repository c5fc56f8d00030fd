// Asking for a database login on the terminal.
#pragma once

#include "query/loginprompt.h"

// Reads the user name and the password (without echo) from the controlling
// terminal; only the password when the address names the user. Without a
// terminal it cannot ask, and says where the engine's client looks for a
// password instead (~/.pgpass and PGPASSWORD, ~/.my.cnf and MYSQL_PWD).
class TerminalLogin : public LoginPrompt
{
public:
    std::optional<Login> askLogin(const std::string &database, const std::string &user) override;
    std::optional<Login> askPassword(const std::string &database, const std::string &user) override;
};
