// Replacing a file so that it is either the old one or the whole new one.
//
// The bytes go into a temporary file beside the target; commit() flushes
// them to the disk and renames the temporary file over the target. Every
// write, the flush and the close are checked here, one system call at a time,
// because a buffered layer can lose the error of its last write (a full disk
// then reads as success and the old file is gone). The settings file, SQL
// files and exports all go through this one class.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A failure to write a file: what() is "PREFIX PATH: reason", reason() the
// system's own words ("No space left on device").
class FileWriteError : public std::runtime_error
{
public:
    FileWriteError(const std::string &what, std::string reason)
        : std::runtime_error(what), m_reason(std::move(reason))
    {
    }
    const std::string &reason() const { return m_reason; }

private:
    std::string m_reason;
};

class AtomicFile
{
public:
    // Creates the temporary file beside `path` (beside the file a symbolic
    // link points to, so the link stays). Throws FileWriteError
    // "Cannot create file PATH: reason".
    explicit AtomicFile(const std::string &path);
    // Without commit(), removes the temporary file; the target is untouched.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Throws FileWriteError "Cannot write to PATH: reason".
    void write(const char *data, std::size_t size);
    // Flushes, closes and renames over the target; throws as write() does.
    void commit();

    const std::string &path() const { return m_path; }

private:
    [[noreturn]] void fail(int error) const;

    std::string m_path;      // as the caller named it, for messages
    std::string m_target;    // the file that is replaced (links resolved)
    std::string m_temporary; // empty once renamed or removed
    int m_fd = -1;
};

// Replaces the file at `path` with `bytes` through an AtomicFile.
void writeFileAtomically(const std::string &path, const std::string &bytes);
