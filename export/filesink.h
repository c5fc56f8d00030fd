// Sinks over files: an atomically committed file, and standard output.
#pragma once

#include "export/sink.h"

#include <memory>
#include <string>

class QSaveFile;

// Writes into a temporary file beside `path`; commit() renames it over the
// target. Destroyed without commit(), it removes the temporary file and leaves
// any previous file at `path` untouched.
class AtomicFileSink : public Sink
{
public:
    // Throws std::runtime_error "Cannot create file PATH: reason".
    explicit AtomicFileSink(const std::string &path);
    ~AtomicFileSink() override;

    void write(const char *data, std::size_t size) override;
    void commit();

private:
    std::string m_path;
    std::unique_ptr<QSaveFile> m_file;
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
