// A file descriptor that closes itself, and the whole-file read that the
// settings store and the batch exporter's statement file both need, on plain
// descriptors so that a failed read is never taken for the end of the file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads `fd` a block at a time, handing each to `take`, to its end or until
// `take` returns false. Returns 0, or the errno of the read that failed.
int readBlocks(int fd, const std::function<bool(std::string_view block)> &take);

// Reads `fd` to its end, appending to `bytes`. Returns 0, or the errno of the
// read that failed.
int readToEnd(int fd, std::string &bytes);
