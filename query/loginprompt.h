// How an engine asks the person at the keyboard for a login.
//
// The window answers with a dialog, the batch exporter with a terminal prompt.
// A password lives only in memory: it is never logged, shown or stored.
#pragma once

#include <optional>
#include <string>

struct Login
{
    std::string user;
    std::string password;
};

class LoginPrompt
{
public:
    virtual ~LoginPrompt() = default;
    // `database` is the database string with any password removed; `user` the
    // user name the engine would use. Returns nothing when the user cancels.
    virtual std::optional<Login> askLogin(const std::string &database, const std::string &user) = 0;
    // Asks for the password alone, when the database string names `user`
    // (as psql asks). The answer's user is `user`. By default the whole login
    // is asked for, with `user` offered.
    virtual std::optional<Login> askPassword(const std::string &database, const std::string &user)
    {
        return askLogin(database, user);
    }
    // Connecting with the login askLogin() just gave for `database` failed
    // (the server refused it): a prompt that remembers logins forgets this
    // one, so that the next attempt asks again. Nothing by default.
    virtual void loginFailed(const std::string &database) { (void)database; }
};
