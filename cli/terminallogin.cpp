// The terminal login prompt: /dev/tty, so that it works while standard input
// and output carry data.
#include "cli/terminallogin.h"

#include "query/queryerror.h"

#include <cstdio>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

std::string readLine(FILE *tty)
{
    std::string line;
    int c;
    while ((c = std::fgetc(tty)) != EOF && c != '\n')
        line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::optional<Login> TerminalLogin::askLogin(const std::string &database, const std::string &user)
{
    std::unique_ptr<FILE, FileCloser> tty(std::fopen("/dev/tty", "r+"));
    if (!tty)
        throw QueryError("the database " + database +
                         " needs a password and there is no terminal to ask for it; "
                         "give it in the database string, a password file (~/.pgpass, "
                         "~/.my.cnf) or PGPASSWORD");
    FILE *t = tty.get();
    std::fprintf(t, "Database login for %s\nUser name [%s]: ", database.c_str(), user.c_str());
    std::fflush(t);
    Login login;
    login.user = readLine(t);
    if (login.user.empty())
        login.user = user;

    std::fprintf(t, "Password: ");
    std::fflush(t);
    termios saved{};
    bool echoOff = tcgetattr(fileno(t), &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fileno(t), TCSAFLUSH, &quiet);
    }
    login.password = readLine(t);
    if (echoOff)
        tcsetattr(fileno(t), TCSAFLUSH, &saved);
    std::fprintf(t, "\n");
    return login;
}
