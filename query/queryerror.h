// The one exception type of the data-access layer. Its message is UTF-8 text
// meant for the user: the engine's own words, plus where it happened.
#pragma once

#include <stdexcept>
#include <string>

class QueryError : public std::runtime_error
{
public:
    explicit QueryError(const std::string &message) : std::runtime_error(message) {}
};

// Thrown by any operation that needs a result while the dataset is closed.
inline constexpr const char *kClosedDatasetMessage =
    "Cannot perform this operation on a closed dataset";
