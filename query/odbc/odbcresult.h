// Reading a result set from a driver, whole, into a kept result: counted as
// it is read, so the statement runs once, and kept in a RowStore, so memory
// stays flat however many rows come.
//
// Values of a bounded size (numbers, dates) are bound column by column to
// arrays of rows and fetched many rows a call. Text, bytes and decimals are
// read with SQLGetData, piece by piece, since drivers do not always keep to
// the sizes they declare (a VARCHAR without a length, TEXT) and a bound
// value that does not fit would be cut. Dates and times come as the driver's
// text, which holds what its structures cannot (a zero month, a year BC).
#pragma once

#include "query/cursor.h"
#include "query/odbc/odbctypes.h"

#include <sql.h>

#include <atomic>
#include <chrono>
#include <memory>

struct OdbcReading
{
    // The driver lets SQLGetData read any unbound column, also one before a
    // bound one (SQL_GD_ANY_COLUMN).
    bool getDataAnyColumn = false;
    // Whose quirks the values are read around.
    OdbcDriver driver = OdbcDriver::Other;
    // Set from another thread to stop between fetches.
    const std::atomic<bool> *stopped = nullptr;
    // Set to the steady clock's count as each fetch or piece of a value is
    // asked for, for a watch of the read timeout; may be null.
    std::atomic<std::chrono::steady_clock::rep> *heard = nullptr;
};

// Reads the statement's current result set (it has columns) to its end.
std::unique_ptr<Cursor> keepOdbcResult(SQLHSTMT statement, const OdbcReading &reading);

// A result of no rows and no fields for a statement that changed `changes` rows.
std::unique_ptr<Cursor> odbcChangeResult(std::int64_t changes);
