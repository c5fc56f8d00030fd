// The three kinds of output, and the one check that keeps an export from
// writing over the database it reads.
#include "export/outputtarget.h"

#include "base/atomicfile.h"
#include "base/pathparts.h"
#include "export/filesink.h"
#include "export/outputerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity &) const = default;
};

bool identityOf(const std::string &path, Identity *identity)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    *identity = {info.st_dev, info.st_ino};
    return true;
}

// True when `a` and `b` name one file: the same inode when both exist,
// otherwise the same name in the same folder (a journal not written yet).
bool sameFile(const std::string &a, const std::string &b)
{
    Identity first, second;
    const bool firstExists = identityOf(a, &first);
    const bool secondExists = identityOf(b, &second);
    if (firstExists && secondExists)
        return first == second;
    if (firstExists != secondExists)
        return false;
    return nameOf(a) == nameOf(b) && identityOf(folderOf(a), &first) &&
           identityOf(folderOf(b), &second) && first == second;
}

// A descriptor number as the descriptor folder lists it: digits, no sign.
int descriptorNumber(const std::string &name)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos)
        return -1;
    return std::stoi(name);
}

bool isOwnDescriptorFolder(const std::string &folder)
{
    Identity identity, own;
    if (!identityOf(folder, &identity))
        return false;
    return (identityOf("/proc/self/fd", &own) && identity == own) ||
           (identityOf("/proc/thread-self/fd", &own) && identity == own);
}

} // namespace

int ownDescriptorNamed(const std::string &path)
{
    int descriptor = -1;
    // The walk stops before the descriptor's own entry, whose link leads to
    // whatever the descriptor has open (the log the shell appends to).
    followLinks(path, [&descriptor](const std::string &name) {
        const int number = descriptorNumber(nameOf(name));
        if (number >= 0 && isOwnDescriptorFolder(folderOf(name)))
            descriptor = number;
        return descriptor >= 0;
    });
    return descriptor;
}

OutputTarget::OutputTarget(const std::string &path) : m_path(path)
{
    try {
        m_descriptor = path == "-" ? STDOUT_FILENO : ownDescriptorNamed(path);
    } catch (const FileWriteError &error) { // a loop of links, a name too long
        throw OutputError(error.what());
    }
    if (m_descriptor >= 0) {
        const int flags = ::fcntl(m_descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            throw OutputError("Cannot write to " + path + ": " +
                              std::strerror(flags < 0 ? errno : EBADF));
        m_sink = std::make_unique<DescriptorSink>(m_descriptor);
    } else if (isStreamTarget(path)) {
        auto stream = std::make_unique<StreamFileSink>(path);
        m_stream = stream.get();
        m_sink = std::move(stream);
    } else {
        auto file = std::make_unique<AtomicFileSink>(path);
        m_file = file.get();
        m_sink = std::move(file);
    }
}

OutputTarget::~OutputTarget() = default;

std::string OutputTarget::clashingFile(const std::vector<std::string> &databaseFiles) const
{
    if (m_file) {
        for (const std::string &file : databaseFiles)
            if (sameFile(m_file->target(), file))
                return file;
        return {};
    }
    // A descriptor the shell opened on the database itself (">> shop.db").
    struct stat info;
    if (m_descriptor < 0 || ::fstat(m_descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    for (const std::string &file : databaseFiles) {
        Identity identity;
        if (identityOf(file, &identity) && identity == Identity{info.st_dev, info.st_ino})
            return file;
    }
    return {};
}

void OutputTarget::finish(const std::function<void()> &beforePlacing)
{
    if (m_file)
        return m_file->commit(beforePlacing);
    // A stream's reader has every byte already: nothing is left to take back.
    if (m_stream)
        m_stream->close();
    if (beforePlacing)
        beforePlacing();
}
