// The temporary-file-and-rename dance, on plain file descriptors so that no
// error can hide in a buffer.
#include "export/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string reasonOf(int error)
{
    return std::strerror(error);
}

// The file the caller means: a symbolic link is followed to its target, so
// replacing the file keeps the link.
std::string resolvedTarget(const std::string &path)
{
    char resolved[PATH_MAX];
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

} // namespace

AtomicFile::AtomicFile(const std::string &path) : m_path(path), m_target(resolvedTarget(path))
{
    m_temporary = m_target + ".XXXXXX";
    m_fd = ::mkstemp(m_temporary.data());
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        throw FileWriteError("Cannot create file " + m_path + ": " + reasonOf(error),
                             reasonOf(error));
    }
    // mkstemp makes the file private; a replaced file keeps its permissions,
    // a new one gets the usual ones.
    struct stat old;
    mode_t mode;
    if (::stat(m_target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void AtomicFile::fail(int error) const
{
    throw FileWriteError("Cannot write to " + m_path + ": " + reasonOf(error), reasonOf(error));
}

void AtomicFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicFile::commit()
{
    // A file system that delays allocation may report a full disk only here.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno);
    m_temporary.clear();
}

void writeFileAtomically(const std::string &path, const std::string &bytes)
{
    AtomicFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}
