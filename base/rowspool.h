// The rows of a result kept in a compact form in an unnamed temporary file,
// so that a result of millions of rows can be shown at any row without
// holding it in memory.
//
// Each row is its cells' bytes one after another (a kind byte, then the value:
// eight bytes for a number, a length and the bytes for text); a second file
// holds where each row ends. Both are appended by one writing thread and
// read back through a memory map by one reading thread, so the system pages
// them like any file. The files have no name from the start: nothing is left
// behind when the spool is destroyed, even if the program is killed.
#pragma once

#include "base/cell.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class RowSpool
{
public:
    // Creates the two files in `folder`. Throws std::runtime_error naming the
    // folder when it cannot.
    RowSpool(const std::string &folder, int fieldCount);
    ~RowSpool();
    RowSpool(const RowSpool &) = delete;
    RowSpool &operator=(const RowSpool &) = delete;

    int fieldCount() const { return m_fields; }

    // Writer side (one thread). Appends a row to a buffer, one cell at a time
    // (fieldCount() of them, then endRow()); publish() writes the buffered
    // rows and makes them readable. It throws std::runtime_error when the
    // disk refuses them.
    void appendCell(const Cell &cell);
    void endRow();
    void publish();

    // Reader side (one thread, may differ from the writer's). The rows that
    // publish() has made readable so far.
    std::int64_t rowCount() const { return m_published.load(std::memory_order_acquire); }
    // Fills `cells` with the cells of `row` (< rowCount()). Their bytes point
    // into the map and stay valid until the next readRow().
    void readRow(std::int64_t row, std::vector<Cell> &cells);

private:
    struct Map
    {
        const char *data = nullptr;
        std::size_t length = 0;
    };
    // Makes `map` cover the first `bytes` bytes of the file `fd`.
    static void cover(int fd, Map &map, std::size_t bytes);
    static void unmap(Map &map);
    void writeAll(int fd, const std::string &bytes, std::uint64_t &fileSize);

    const int m_fields;
    std::string m_folder;
    int m_dataFd = -1;
    int m_endsFd = -1;

    // Writer's: rows not yet written, their ends, and the files' sizes.
    std::string m_pendingData;
    std::string m_pendingEnds;
    std::uint64_t m_dataSize = 0;
    std::uint64_t m_endsSize = 0;
    std::int64_t m_appended = 0;
    // Rows whose bytes and end are in the files; the reader reads no further.
    std::atomic<std::int64_t> m_published{0};

    // Reader's maps of the two files; grown as the files grow.
    Map m_dataMap;
    Map m_endsMap;
};
