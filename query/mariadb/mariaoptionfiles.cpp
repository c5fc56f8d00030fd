// Option files for MariaDB Connector/C, each checked before it is read.
//
// The library takes either its list of default files or one file of the
// caller's; it checks no file's permissions. When a default file has to be
// left out, the library is given a file in memory that includes the others,
// by the library's own !include, so each is still read by the library's
// parser, in the library's order, with the library's groups.
#include "query/mariadb/mariaoptionfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The files MariaDB Connector/C reads by default, in its order.
std::vector<std::string> defaultOptionFiles()
{
    std::vector<std::string> files{"/etc/my.cnf", "/etc/mysql/my.cnf"};
    const char *serverHome = std::getenv("MARIADB_HOME");
    if (!serverHome)
        serverHome = std::getenv("MYSQL_HOME");
    if (serverHome && *serverHome)
        files.push_back(std::string(serverHome) + "/my.cnf");
    if (const char *home = std::getenv("HOME"); home && *home)
        files.push_back(std::string(home) + "/.my.cnf");
    return files;
}

// The mariadb client's rule: a regular file that others may write.
bool othersMayWrite(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWOTH);
}

// The window connects again and again; the warning is worth one line.
void warnLeftOut(const std::string &path)
{
    static std::mutex mutex;
    static std::set<std::string> warned;
    const std::lock_guard<std::mutex> lock(mutex);
    if (warned.insert(path).second)
        std::fprintf(stderr, "%s: Warning: World-writable config file '%s' is ignored\n",
                     program_invocation_short_name, path.c_str());
}

bool writeAll(int fd, const std::string &text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

} // namespace

MariaOptionFiles::MariaOptionFiles(MYSQL *mysql)
{
    std::string kept;
    bool leftOut = false;
    for (const std::string &path : defaultOptionFiles()) {
        if (othersMayWrite(path)) {
            warnLeftOut(path);
            leftOut = true;
        } else if (path.find('\n') == std::string::npos && ::access(path.c_str(), R_OK) == 0) {
            kept += "!include " + path + "\n";
        }
    }
    if (leftOut) {
        // Should the list not be made, no option file is read at all rather
        // than the one left out.
        m_list = ::memfd_create("zarno-option-files", MFD_CLOEXEC);
        if (m_list < 0 || !writeAll(m_list, kept))
            return;
        const std::string list = "/proc/self/fd/" + std::to_string(m_list);
        mysql_options(mysql, MYSQL_READ_DEFAULT_FILE, list.c_str());
    }
    // The [client] group, and the library's own ([client-server],
    // [client-mariadb]).
    mysql_options(mysql, MYSQL_READ_DEFAULT_GROUP, "client");
}

MariaOptionFiles::~MariaOptionFiles()
{
    if (m_list >= 0)
        ::close(m_list);
}
