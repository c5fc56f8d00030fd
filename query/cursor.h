// The one interface through which the program reads a query result.
//
// A Cursor is an open result: ordered fields, an exact record count, and a
// forward-only position with first, next and end-of-data. Each engine reads
// its results through one or more implementations (a stream, a server-side
// cursor, COPY, rows kept whole); nothing outside query/ knows which engine
// or which reading is behind it.
// Every operation reports failure by throwing QueryError with the engine's
// message. A cursor shares ownership of its engine handle, so it (and its
// clones) stay usable after the Connection that made it is gone.
#pragma once

#include "base/cell.h"

#include <cstdint>
#include <memory>
#include <string>

class Cursor
{
public:
    virtual ~Cursor() = default;

    virtual int fieldCount() const = 0;
    // Field names are UTF-8.
    virtual const std::string &fieldName(int field) const = 0;
    virtual FieldKind fieldKind(int field) const = 0;

    // The exact number of records that first()/next() will visit. Counted in
    // the same snapshot that the records are read from.
    virtual std::int64_t recordCount() = 0;
    // True when recordCount() is known before the records are read without
    // running anything a second time: the rows are kept already, or the
    // engine counts in the result's own snapshot where that gives the same
    // rows and runs no function twice (a plain scan of one table). Otherwise
    // a reader that needs the count first keeps the rows while counting them
    // (keepRows(), query/keptcursor.h), and the engine's recordCount() is
    // not asked.
    virtual bool countsAhead() const { return false; }

    // Moves to the first record (again). eof() is true at once when empty.
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    // The current record's value of `field`; valid until the cursor moves.
    virtual Cell cell(int field) const = 0;

    // True when reading this cursor ahead on a second thread pays off: the
    // engine does its work inside this process as the cursor moves (SQLite),
    // rather than on a server that the cursor already keeps busy.
    virtual bool benefitsFromReadAhead() const { return false; }

    // How many rows the statement inserted, changed or deleted, for a result
    // of a statement that writes; -1 when the engine does not say (a query).
    virtual std::int64_t changedRows() const { return -1; }

    // A second, independent cursor over the same result and snapshot, standing
    // on its first record. Kept rows have any number; an engine whose
    // cursor would have to run the statement again throws instead.
    virtual std::unique_ptr<Cursor> clone() = 0;
};
