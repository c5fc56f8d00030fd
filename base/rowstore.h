// The rows of a result, kept so that they can be read again without asking
// the database: the grid's rows while they are still arriving, a sorted
// SQLite result once it has been counted, and the rows of a statement that
// wrote (INSERT ... RETURNING), which must not run twice.
//
// Cells are kept in the compact form of base/cellcoding.h, one row after
// another. The first few megabytes stay in memory (a megabyte when the file
// is opened at once), in chunks that never move; past that every row goes to
// a temporary file that has no name from the
// start, so memory stays flat however large the result and nothing is left
// behind when the store goes, even if the program is killed. Readers read the
// file through a window of their own of about a megabyte (or the longest
// row), not a map of it, which would count every page read as the process's. Every
// kIndexStride-th row's place is noted, so that any row is found by reading
// past at most that many others.
//
// One thread writes: it appends cells and ends rows, and publish() makes the
// rows appended so far readable. Any number of readers read at the same
// time, each on its own thread with its own position (a Reader); the store's
// own readRow() is one such reader, for the thread that shows the rows.
#pragma once

#include "base/cell.h"
#include "base/cellcoding.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class RowStore
{
public:
    // When the store's file in `folder` is opened: at once, so that a
    // folder that will not do fails here rather than halfway through a
    // result (the grid's rows); or only once the rows outgrow memory, so
    // that a small result never needs the folder (a statement's kept rows).
    enum class FileOpening
    {
        Now,
        WhenNeeded
    };
    // Throws std::runtime_error naming the folder when the file cannot be
    // opened.
    RowStore(const std::string &folder, int fieldCount, FileOpening opening = FileOpening::Now);
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    int fieldCount() const { return m_fields; }

    // Writer side (one thread). Appends a row one cell at a time
    // (fieldCount() of them, then endRow()); publish() makes the rows
    // appended so far readable. Any of them throws std::runtime_error when
    // the disk refuses the rows.
    void appendCell(const Cell &cell);
    void endRow();
    void publish();
    // Forgets the cells appended since the last endRow(), of a row that
    // could not be read whole.
    void dropPartialRow();

    // The rows that publish() has made readable so far; any thread.
    std::int64_t rowCount() const { return m_published.load(std::memory_order_acquire); }

    // Reads rows on one thread, from any row to any other; reading the rows
    // in order costs least.
    class Reader
    {
    public:
        // `store` must outlive the reader.
        explicit Reader(const RowStore &store);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        // Fills `cells` with the cells of `row` (< rowCount()). Their bytes
        // stay valid until the reader reads again or goes. Throws
        // std::runtime_error when the file cannot be read back.
        void readRow(std::int64_t row, std::vector<Cell> &cells);

    private:
        void seek(std::int64_t row);
        // Where the row at m_segment/m_offset starts, in this process's memory.
        const char *rowStart();
        void useSegment(std::int64_t segment);
        // Reads the file from m_offset on into the window.
        void fillWindow();

        const RowStore &m_store;
        std::int64_t m_nextRow = -1; // the row that starts at m_segment/m_offset
        std::int64_t m_segment = 0;
        std::uint64_t m_offset = 0;
        const char *m_base = nullptr; // the segment's first byte
        // Bytes of the file read from m_windowStart to m_windowEnd; when
        // complete, the window ends where the published rows then ended.
        std::unique_ptr<char[]> m_window;
        std::size_t m_windowCapacity = 0;
        std::uint64_t m_windowStart = 0;
        std::uint64_t m_windowEnd = 0;
        bool m_windowComplete = false;
    };

    // The store's own reader, for the one thread that shows the rows.
    void readRow(std::int64_t row, std::vector<Cell> &cells);

private:
    // Where bytes are: in memory chunk `segment`, or in the file.
    static constexpr std::int64_t kFile = -1;
    struct Place
    {
        std::int64_t segment = 0;
        std::uint64_t offset = 0;
    };
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0; // the writer's; readers only read published rows
    };

    // Moves the pending rows to a chunk or to the file.
    void flush();
    // Where the next bytes will go once `bytes` more have to fit.
    Place makeRoom(std::size_t bytes);
    void writeToFile(const char *bytes, std::size_t size);
    std::runtime_error failure(int error) const;

    const int m_fields;
    const std::string m_folder;
    int m_fd = -1;

    // Writer's: encoded rows not yet in a chunk or the file, and where in
    // them every kIndexStride-th row starts.
    cellcoding::Buffer m_pending;
    std::vector<std::size_t> m_pendingMarks;
    std::size_t m_rowStart = 0; // where in m_pending the row being appended starts
    std::uint64_t m_longestRow = 0;
    std::int64_t m_appended = 0;
    std::size_t m_memoryBytes;  // what the chunks may take before rows go to the file
    std::size_t m_inMemory = 0; // bytes of all chunks
    bool m_toFile = false;      // memory is spent: every row from now on goes to the file
    std::uint64_t m_fileSize = 0;

    // Shared with readers: the chunks' table and the index grow under the
    // lock; the bytes themselves are read without it, once published.
    mutable std::mutex m_lock;
    std::vector<Chunk> m_chunks;
    std::vector<Place> m_index; // where row i * kIndexStride starts
    std::atomic<std::uint64_t> m_publishedFileSize{0};
    std::atomic<std::uint64_t> m_publishedLongestRow{0}; // a reader's window holds at least that
    std::atomic<std::int64_t> m_published{0};

    std::unique_ptr<Reader> m_ownReader;
};
