// The one kind of failure that belongs to an export's output rather than to
// its database: the output cannot be opened, written, closed or committed,
// or it is one of the database's own files. The message names the output
// and the system's reason. (The batch exporter answers it with an exit
// status of its own.)
#pragma once

#include <stdexcept>

class OutputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
