// Asking for a database login on the terminal.
#pragma once

#include "query/loginprompt.h"

// Reads the user name and the password (without echo) from the controlling
// terminal. Without a terminal it cannot ask, and says so.
class TerminalLogin : public LoginPrompt
{
public:
    std::optional<Login> askLogin(const std::string &database, const std::string &user) override;
};
