// Sinks over files: an atomically committed file, and standard output.
#pragma once

#include "export/sink.h"

#include <functional>
#include <memory>
#include <string>

class AtomicFile;

// Writes into a temporary file beside `path`; commit() renames it over the
// target. Destroyed without commit(), it removes the temporary file and leaves
// any previous file at `path` untouched.
class AtomicFileSink : public Sink
{
public:
    // Throws OutputError "Cannot create file PATH: reason"; write() and
    // commit() throw OutputError "Cannot write to PATH: reason".
    explicit AtomicFileSink(const std::string &path);
    ~AtomicFileSink() override;

    void write(const char *data, std::size_t size) override;
    void commit(const std::function<void()> &beforePlacing = nullptr);
    // The file that commit() replaces, links followed.
    const std::string &target() const;

private:
    std::string m_path;
    std::unique_ptr<AtomicFile> m_file;
};

// Writes to a file descriptor as it comes (standard output for "-o -").
class DescriptorSink : public Sink
{
public:
    explicit DescriptorSink(int fd) : m_fd(fd) {}
    void write(const char *data, std::size_t size) override;

private:
    int m_fd;
};

// Writes straight into something that is not a regular file (a device, a
// FIFO, a socket, /dev/stdout): such a thing cannot be replaced by a rename,
// and replacing it would break it for everyone else.
class StreamFileSink : public Sink
{
public:
    // Throws OutputError "Cannot open PATH: reason".
    explicit StreamFileSink(const std::string &path);
    ~StreamFileSink() override;
    StreamFileSink(const StreamFileSink &) = delete;
    StreamFileSink &operator=(const StreamFileSink &) = delete;

    void write(const char *data, std::size_t size) override;
    // Closes the descriptor; throws when the close reports a failed write.
    void close();

private:
    std::string m_path;
    int m_fd = -1;
};

// True when `path` names an existing thing that is not a regular file (or a
// link to one).
bool isStreamTarget(const std::string &path);
