// The statement text of a .sql file, read the same way by the window and by
// zarno-export, so that one file reaches the engine with the same text from
// both.
//
// A file is 8-bit text read whole, up to its first NUL byte. Valid UTF-8 is
// taken as it is; anything else (an incomplete sequence at the end included)
// is read as Latin-1, so that no byte is lost. CR, LF and CR LF all end a
// line and become LF.
#pragma once

#include <stdexcept>
#include <string>

struct StatementFile
{
    std::string text; // UTF-8, lines ended by LF
    bool latin1 = false;
};

// The name a StatementFileError gives standard input.
inline constexpr const char *kStandardInputName = "-";

// A file that could not be read: which one, and the errno that says why.
// what() reads "Cannot read file PATH: reason" ("Cannot read standard
// input: reason" for readStatementInput()).
class StatementFileError : public std::runtime_error
{
public:
    StatementFileError(const std::string &path, int error);
    const std::string &path() const { return m_path; }
    int error() const { return m_error; }

private:
    std::string m_path;
    int m_error;
};

// Throws StatementFileError when the file cannot be read, a folder included.
StatementFile readStatementFile(const std::string &path);
// The same from a descriptor already open, read to its end (standard input
// for "zarno-export -f -").
StatementFile readStatementInput(int fd);
