// The terminal login prompt: /dev/tty, so that it works while standard input
// and output carry data.
#include "cli/terminallogin.h"

#include "query/databasestring.h"
#include "query/queryerror.h"

#include <array>
#include <csignal>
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

// Echo off for as long as it lives. A signal that ends the program while the
// password is typed (Ctrl-C, Ctrl-\\, a hang-up, kill) would otherwise leave
// the user's terminal without echo: the handler puts the terminal back and
// lets the signal do what it would have done.
class EchoOff
{
public:
    explicit EchoOff(int fd)
    {
        if (tcgetattr(fd, &s_saved) != 0)
            return;
        s_fd = fd;
        struct sigaction restore
        {
        };
        restore.sa_handler = &EchoOff::restoreAndRaise;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &restore, &m_previous[i]);
        termios quiet = s_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        if (s_fd < 0)
            return;
        tcsetattr(s_fd, TCSAFLUSH, &s_saved);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &m_previous[i], nullptr);
        s_fd = -1;
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    static constexpr std::array<int, 4> kSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

    // Only async-signal-safe calls here.
    static void restoreAndRaise(int signal)
    {
        if (s_fd >= 0)
            tcsetattr(s_fd, TCSAFLUSH, &s_saved);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }

    // Static: a signal handler can reach nothing else. One prompt at a time.
    static inline termios s_saved{};
    static inline volatile int s_fd = -1;
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

} // namespace

namespace {

using Tty = std::unique_ptr<FILE, FileCloser>;

// The terminal, or the reason there is none to ask on, naming where each
// engine's client looks for a password.
Tty openTerminal(const std::string &database)
{
    Tty tty(std::fopen("/dev/tty", "r+"));
    if (tty)
        return tty;
    const DatabaseKind kind = databaseKind(database);
    throw QueryError(QueryFailure::Connection,
                     "the database " + database +
                         " needs a password and there is no terminal to ask for it; give it in "
                         "the database string, " +
                         (kind == DatabaseKind::MariaDb ? "~/.my.cnf or MYSQL_PWD"
                          : kind == DatabaseKind::Odbc  ? "the data source in odbc.ini"
                                                        : "~/.pgpass or PGPASSWORD"));
}

std::string readPassword(FILE *t, const char *prompt)
{
    std::string password;
    {
        // Echo goes off before the prompt shows, so nothing typed at it is seen.
        const EchoOff quiet(fileno(t));
        std::fprintf(t, "%s", prompt);
        std::fflush(t);
        password = readLine(t);
    }
    std::fprintf(t, "\n");
    return password;
}

} // namespace

std::optional<Login> TerminalLogin::askLogin(const std::string &database, const std::string &user)
{
    Tty tty = openTerminal(database);
    FILE *t = tty.get();
    std::fprintf(t, "Database login for %s\nUser name [%s]: ", database.c_str(), user.c_str());
    std::fflush(t);
    Login login;
    login.user = readLine(t);
    if (login.user.empty())
        login.user = user;
    login.password = readPassword(t, "Password: ");
    return login;
}

std::optional<Login> TerminalLogin::askPassword(const std::string &database,
                                                const std::string &user)
{
    Tty tty = openTerminal(database);
    FILE *t = tty.get();
    std::fprintf(t, "Database login for %s\n", database.c_str());
    const std::string prompt = "Password for user " + user + ": ";
    return Login{user, readPassword(t, prompt.c_str())};
}
