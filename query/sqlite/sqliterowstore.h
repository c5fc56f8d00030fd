// The rows of a result, kept once so that they can be counted and then read
// again without running the statement a second time.
//
// Records are encoded compactly (a tag byte per cell, then its number or its
// length and bytes) into blocks of about a megabyte. The first blocks stay in
// memory; past kMemoryLimit every block goes to an unnamed temporary file, so
// memory stays flat however large the result. Once complete, a spool is read
// by any number of readers at once, each with its own position.
#pragma once

#include "base/cell.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class SqliteRowStore
{
public:
    explicit SqliteRowStore(int fields);
    ~SqliteRowStore();

    // Adds one record of fieldCount() cells. Throws QueryError when the
    // temporary file cannot be written.
    void append(const Cell *cells);
    // Ends writing; the spool can be read from now on.
    void finish();

    int fieldCount() const { return m_fields; }
    std::int64_t recordCount() const { return m_records; }

    class Reader
    {
    public:
        explicit Reader(std::shared_ptr<const SqliteRowStore> spool);
        void first();
        void next();
        bool eof() const { return m_record >= m_spool->m_records; }
        // The current record's cells; valid until the reader moves.
        const Cell &cell(int field) const { return m_cells[static_cast<std::size_t>(field)]; }

    private:
        void loadBlock(std::size_t block);
        void decode();

        std::shared_ptr<const SqliteRowStore> m_spool;
        std::vector<Cell> m_cells;
        std::string m_buffer; // the block read from the file
        const char *m_data = nullptr, *m_end = nullptr, *m_at = nullptr;
        std::size_t m_block = 0;
        std::int64_t m_record = 0;
    };

private:
    struct Block
    {
        std::uint64_t offset = 0; // in the file, once written there
        std::string bytes;        // empty once written to the file
        std::size_t size = 0;
    };
    struct FileCloser
    {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };

    void closeBlock();
    void writeToFile(Block &block, const std::string &bytes);

    const int m_fields;
    std::int64_t m_records = 0;
    std::vector<Block> m_blocks;
    std::string m_open; // the block being written
    std::size_t m_inMemory = 0;
    std::uint64_t m_fileSize = 0;
    std::unique_ptr<std::FILE, FileCloser> m_file; // opened at the first spill
};
