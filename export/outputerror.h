// The one kind of failure that belongs to an export's output rather than to
// its database: the output cannot be opened, written, closed or committed,
// or it is one of the database's own files. The message names the output
// and the system's reason. (The batch exporter answers it with an exit
// status of its own.)
#pragma once

#include <stdexcept>
#include <string>

class OutputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // `systemError` is the errno of the write that failed, when one did.
    OutputError(const std::string &message, int systemError)
        : std::runtime_error(message), m_systemError(systemError)
    {
    }

    // The errno of the failed write (EPIPE: nobody reads the output any
    // more); 0 when the failure was not a write's.
    int systemError() const { return m_systemError; }

private:
    int m_systemError = 0;
};
