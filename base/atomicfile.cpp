// The temporary-file-and-rename dance, on plain file descriptors so that no
// error can hide in a buffer.
#include "base/atomicfile.h"

#include "base/pathparts.h"
#include "base/temporaryfiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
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

std::size_t longestName(const std::string &folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

// "dir/name.XXXXXX" beside `target`, the name cut short when the suffix would
// make it longer than the file system allows.
std::string temporaryPattern(const std::string &target)
{
    static constexpr std::size_t kSuffix = 7; // ".XXXXXX"
    std::string name = nameOf(target);
    const std::size_t limit = longestName(folderOf(target));
    if (name.size() + kSuffix > limit)
        name.resize(limit > kSuffix ? limit - kSuffix : 0);
    return folderPrefix(target) + name + ".XXXXXX";
}

void fillPattern(std::string &name)
{
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        name[i] = kLetters[::arc4random_uniform(sizeof kLetters - 1)];
}

[[noreturn]] void refuse(const std::string &path, int error)
{
    throw FileWriteError("Cannot write to " + path + ": " + reasonOf(error), reasonOf(error));
}

// The kernel's protected_symlinks rule, which the rename in the target's
// folder would otherwise step around: in a sticky folder anyone may write to
// (/tmp), another user could plant a link there that leads our file onto one
// of theirs to choose. Such a link is followed only when it is the user's own
// or the folder owner's, whatever the machine's sysctl says.
bool mayFollow(const std::string &link, const struct stat &info)
{
    if (info.st_uid == ::geteuid())
        return true;
    struct stat folder;
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        return true; // the link was just found in it; the open that follows tells
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) != kShared || folder.st_uid == info.st_uid;
}

} // namespace

std::string followLinks(const std::string &path,
                        const std::function<bool(const std::string &)> &stopAt)
{
    std::string current = path;
    // As many links as the kernel itself follows before it says "loop".
    for (int hops = 0;; ++hops) {
        if (stopAt && stopAt(current))
            return current;
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return current; // a new file; a missing folder shows when it is created
            refuse(path, errno);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        if (hops == 40)
            refuse(path, ELOOP);
        if (!mayFollow(current, info)) // as a shell's ">" is refused
            throw FileWriteError("Cannot create file " + path + ": " + reasonOf(EACCES),
                                 reasonOf(EACCES));
        char link[PATH_MAX];
        const ssize_t size = ::readlink(current.c_str(), link, sizeof link);
        if (size < 0)
            refuse(path, errno);
        if (std::size_t(size) == sizeof link)
            refuse(path, ENAMETOOLONG);
        const std::string target(link, std::size_t(size));
        current = target.starts_with('/') ? target : folderPrefix(current) + target;
    }
}

AtomicFile::AtomicFile(const std::string &path) : m_path(path)
{
    if (path.empty())
        refuse(path, ENOENT);
    if (path.back() == '/')
        refuse(path, EISDIR);
    m_target = followLinks(path);

    // What a shell's ">" refuses is refused here, before a single row is read.
    struct stat old;
    const bool exists = ::stat(m_target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        refuse(path, EISDIR);
    if (exists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        refuse(path, errno);
    if (nameOf(m_target).size() > longestName(folderOf(m_target)))
        refuse(path, ENAMETOOLONG);

    m_fd = ::open(folderOf(m_target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const int error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
            throw FileWriteError("Cannot create file " + m_path + ": " + reasonOf(error),
                                 reasonOf(error));
        createNamed(); // a file system without unnamed files
    }
    keepOwnerAndMode(exists ? &old : nullptr);
}

void AtomicFile::createNamed()
{
    m_temporary = temporaryPattern(m_target);
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        throw FileWriteError("Cannot create file " + m_path + ": " + reasonOf(error),
                             reasonOf(error));
    }
    m_listed = listTemporaryFile(m_temporary.c_str());
}

void AtomicFile::keepOwnerAndMode(const struct stat *old)
{
    // The temporary file is private; a replaced file keeps its permissions
    // (after the owner, which may clear set-id bits), a new one gets the usual.
    mode_t mode;
    if (old) {
        mode = old->st_mode & 07777;
        if (::fchown(m_fd, old->st_uid, old->st_gid) != 0)
            (void)!::fchown(m_fd, uid_t(-1), old->st_gid); // a user may give a group of theirs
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
    forgetTemporaryFile(m_listed);
}

void AtomicFile::fail(int error) const
{
    refuse(m_path, error);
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
        m_written += static_cast<unsigned long long>(written);
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // A large file goes to the disk as it grows, in the background, so that
    // commit()'s flush waits for its last few MB instead of all of it: on a
    // machine with plenty of memory the kernel would otherwise keep the whole
    // file in its cache until then. Only a request; commit() still checks.
    constexpr unsigned long long kWriteBehind = 8 << 20;
    if (m_written - m_writtenBehind >= kWriteBehind) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_writtenBehind),
                          static_cast<off_t>(m_written - m_writtenBehind), SYNC_FILE_RANGE_WRITE);
        m_writtenBehind = m_written;
    }
#endif
}

void AtomicFile::linkUnnamed()
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd);
    std::string name = temporaryPattern(m_target);
    for (;;) {
        fillPattern(name);
        // Listed before it exists, so that no signal finds it unlisted.
        m_listed = listTemporaryFile(name.c_str());
        int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) // no /proc: the privileged way
            linked = ::linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            m_temporary = name;
            return;
        }
        const int error = errno;
        forgetTemporaryFile(m_listed);
        m_listed = -1;
        if (error != EEXIST)
            fail(error);
    }
}

void AtomicFile::commit(const std::function<void()> &beforePlacing)
{
    // A file system that delays allocation may report a full disk only here.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    if (m_temporary.empty())
        linkUnnamed();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (beforePlacing) {
        try {
            beforePlacing();
        } catch (...) {
            ::unlink(m_temporary.c_str());
            m_temporary.clear();
            throw;
        }
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno);
    m_temporary.clear();
    forgetTemporaryFile(m_listed);
    m_listed = -1;
}

void writeFileAtomically(const std::string &path, const std::string &bytes)
{
    AtomicFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}
