// File sinks over plain descriptors, so that every failed write is seen.
#include "export/filesink.h"

#include "base/atomicfile.h"
#include "export/outputerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeAll(int fd, const char *data, std::size_t size, const std::string &what)
{
    // A write may take only part of the data: a write of 100 bytes that returns 60 leaves 40 for
    // the next pass.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // errno is saved before the message is built, since building it may change errno.
            const int error = errno;
            // A write interrupted by a signal is tried again.
            if (error == EINTR)
                continue;
            throw OutputError(what + std::strerror(error), error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The atomic file's failures, which name the file and the reason, as the
// output's.
template <typename Work> auto asOutputError(Work &&work)
{
    // Only FileWriteError is turned into OutputError, its message kept; any other exception passes
    // through unchanged.
    try {
        return work();
    } catch (const FileWriteError &error) {
        throw OutputError(error.what());
    }
}

} // namespace

// The AtomicFile is made inside the wrapper, so a failure to create it throws OutputError.
AtomicFileSink::AtomicFileSink(const std::string &path)
    : m_path(path), m_file(asOutputError([&] { return std::make_unique<AtomicFile>(path); }))
{
}

AtomicFileSink::~AtomicFileSink() = default;

void AtomicFileSink::write(const char *data, std::size_t size)
{
    asOutputError([&] { m_file->write(data, size); });
}

void AtomicFileSink::commit(const std::function<void()> &beforePlacing)
{
    asOutputError([&] { m_file->commit(beforePlacing); });
}

const std::string &AtomicFileSink::target() const
{
    return m_file->target();
}

void DescriptorSink::write(const char *data, std::size_t size)
{
    // The descriptor belongs to the caller: this sink never closes it.
    writeAll(m_fd, data, size, "Cannot write the output: ");
}

bool isStreamTarget(const std::string &path)
{
    struct stat info;
    // stat follows links, so a link to a regular file is no stream target. A path that does not
    // exist, or a directory, is none either.
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

StreamFileSink::StreamFileSink(const std::string &path) : m_path(path)
{
    // No O_CREAT and no O_TRUNC: the thing exists and is not a file to empty.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw OutputError("Cannot open " + path + ": " + std::strerror(errno));
}

StreamFileSink::~StreamFileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void StreamFileSink::write(const char *data, std::size_t size)
{
    writeAll(m_fd, data, size, "Cannot write to " + m_path + ": ");
}

void StreamFileSink::close()
{
    const int fd = m_fd;
    // The descriptor is marked closed before close() is called, so the destructor never closes it
    // a second time, even when close() throws.
    m_fd = -1;
    // EINTR from close is not reported as a failure.
    if (::close(fd) != 0 && errno != EINTR)
        throw OutputError("Cannot write to " + m_path + ": " + std::strerror(errno));
}
