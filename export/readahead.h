// Reading a cursor ahead on a thread of its own.
//
// An export spends about a third of its time inside the engine (stepping,
// decoding rows, reading pages) and the rest formatting. With the engine's
// part on a second thread, the two overlap. Records travel in small batches
// through a bounded queue, so memory stays flat however large the result.
//
// This is not one of the window's BackgroundTasks (control/backgroundtask.h),
// on purpose: it is a stage inside one export rather than work anyone starts,
// watches or cancels, its thread lives exactly as long as this object, and
// its only handshake is the batch queue, one lock per batch. A task's
// callbacks and shared ownership would add work to zarno-export's hottest
// loop for nothing it needs; a cancel reaches it through the export, which
// stops taking records and destroys it.
//
// A batch holds its records in the row store's cell encoding
// (base/cellcoding.h), but is no RowStore: a store keeps every row it is
// given, so a queue made of one would copy the whole result into a temporary
// file only to read each row once. Measured on a million rows of the bench
// table's six kinds, encoding them into one store that a reader follows
// (publishing every 1024 rows) took 1.03 to 1.10 s, against 0.56 to 0.62 s for
// batches refilled in place: half a microsecond more a row, on an export
// that takes about 1.4 s in all.
#pragma once

#include "base/cellcoding.h"
#include "query/cursor.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ReadAheadCursor : public Cursor
{
public:
    // Reads `inner` from its first record on. While this object lives, nothing
    // else may use `inner` or any cursor sharing its connection.
    ReadAheadCursor(Cursor &inner, std::int64_t recordCount);
    ~ReadAheadCursor() override;

    int fieldCount() const override { return m_fields; }
    const std::string &fieldName(int field) const override { return m_inner.fieldName(field); }
    FieldKind fieldKind(int field) const override { return m_inner.fieldKind(field); }
    std::int64_t recordCount() override { return m_recordCount; }
    void first() override;
    void next() override;
    bool eof() const override;
    Cell cell(int field) const override;
    // Not available: a clone would share the connection with the reading thread.
    std::unique_ptr<Cursor> clone() override;

private:
    // Records in the compact form of base/cellcoding.h. Carrying the batches
    // from one thread's cache to the other's is what costs most, and a Cell
    // is 72 bytes, most of them unused by any one kind; encoded, a number
    // takes nine bytes and a short text two more than its characters.
    struct Batch
    {
        cellcoding::Buffer records; // `count` of them, one after another
        std::size_t count = 0;
        bool last = false;        // the inner cursor reached its end
        std::exception_ptr error; // reading the record after these failed
        void clear();
    };

    void start();
    void stop();
    void produce();
    void fill(Batch &batch);
    void takeBatch();

    Cursor &m_inner;
    const int m_fields;
    const std::int64_t m_recordCount;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spare;
    bool m_stop = false;
    std::thread m_thread;

    // Owned by the consuming thread: the batch being read, the current
    // record's place in it and its cells.
    Batch m_current;
    std::size_t m_record = 0;
    const char *m_next = nullptr; // where the record after the current one starts
    std::vector<Cell> m_cells;
    void decodeRecord();
};
