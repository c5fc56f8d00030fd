// The statement text of a .sql file, read the same way by the window and by
// zarno-export, so that one file reaches the engine with the same text from
// both.
//
// A file is 8-bit text read whole, up to its first NUL byte, and at most
// kStatementFileLimit bytes: no server takes a longer statement, and a device
// without end (/dev/zero) must not fill the memory first. Valid UTF-8 is
// taken as it is; anything else (an incomplete sequence at the end included)
// is read as Latin-1, so that no byte is lost. CR, LF and CR LF all end a
// line and become LF.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

struct StatementFile
{
    std::string text; // UTF-8, lines ended by LF
    bool latin1 = false;
};

// The most bytes a statement file may hold: 256 MiB.
inline constexpr std::size_t kStatementFileLimit = std::size_t(256) << 20;

// The name a StatementFileError gives standard input.
inline constexpr const char *kStandardInputName = "-";

// A file that could not be read: which one, and why. what() reads "Cannot
// read file PATH: reason" ("Cannot read standard input: reason" for
// readStatementInput()); reason() is the system's words for an errno, or
// "the statement file is larger than 256 MiB".
class StatementFileError : public std::runtime_error
{
public:
    StatementFileError(const std::string &path, int error);
    StatementFileError(const std::string &path, const std::string &reason);
    const std::string &path() const { return m_path; }
    const std::string &reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

// Throws StatementFileError when the file cannot be read, a folder included,
// and when it holds more than kStatementFileLimit bytes, before reading on.
StatementFile readStatementFile(const std::string &path);
// The same from a descriptor already open, read to its end (standard input
// for "zarno-export -f -").
StatementFile readStatementInput(int fd);
