// What the engines throw when a database refuses or fails: connecting,
// running, reading a result or its schema. Its message is UTF-8 text meant
// for the user: the engine's own words, plus where it happened. (Files of our
// own, such as the row store, fail with std::runtime_error.)
#pragma once

#include <stdexcept>
#include <string>

// What a QueryError is about, for a caller that answers the two apart (the
// batch exporter's exit status).
enum class QueryFailure
{
    // Running the statement text or reading its result.
    Statement,
    // Reaching the database at all: an address that cannot be read, a file
    // that cannot be opened, a server that cannot be reached, a refused or
    // missing login. openConnection() gives every failure of its own this
    // kind.
    Connection,
};

class QueryError : public std::runtime_error
{
public:
    // `offset` is where the engine says the error is: a byte offset into the
    // statement text that was run (the whole text, when it held several
    // statements), or -1 when the engine does not say.
    explicit QueryError(const std::string &message, int offset = -1)
        : std::runtime_error(message), m_offset(offset)
    {
    }
    QueryError(QueryFailure failure, const std::string &message)
        : std::runtime_error(message), m_offset(-1), m_failure(failure)
    {
    }

    int offset() const { return m_offset; }
    QueryFailure failure() const { return m_failure; }

private:
    int m_offset;
    QueryFailure m_failure = QueryFailure::Statement;
};

// Thrown by any operation that needs a result while the dataset is closed.
inline constexpr const char *kClosedDatasetMessage =
    "Cannot perform this operation on a closed dataset";
// Thrown when a result is needed (an export) and the statement gives none;
// an engine that can tell from the statement says so before running it.
inline constexpr const char *kNoResultMessage = "the statement returns no result to export";
