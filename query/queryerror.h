// What the engines throw when a database refuses or fails: connecting,
// running, reading a result or its schema. Its message is UTF-8 text meant
// for the user: the engine's own words, plus where it happened. (Files of our
// own, such as the row spool, fail with std::runtime_error.)
#pragma once

#include <stdexcept>
#include <string>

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

    int offset() const { return m_offset; }

private:
    int m_offset;
};

// Thrown by any operation that needs a result while the dataset is closed.
inline constexpr const char *kClosedDatasetMessage =
    "Cannot perform this operation on a closed dataset";
// Thrown when a result is needed (an export) and the statement gives none;
// an engine that can tell from the statement says so before running it.
inline constexpr const char *kNoResultMessage = "the statement returns no result to export";
