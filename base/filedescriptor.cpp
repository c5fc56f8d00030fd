/*
 * Owns a descriptor and closes it on destruction, and reads descriptors block by block. readToEnd
 * is readBlocks with a callback that appends each block and never stops early.
 */
#include "base/filedescriptor.h"

#include <cerrno>
#include <unistd.h>

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int readBlocks(int fd, const std::function<bool(std::string_view block)> &take)
{
    // Each read fills up to 64 KiB on the stack, reused for every block.
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // A failed read returns its errno, which is never 0, so a caller tells it from the end
            // of the file.
            return errno;
        }
        if (!take(std::string_view(block, static_cast<std::size_t>(got))))
            return 0;
    }
}

int readToEnd(int fd, std::string &bytes)
{
    return readBlocks(fd, [&bytes](std::string_view block) {
        bytes.append(block);
        return true;
    });
}
