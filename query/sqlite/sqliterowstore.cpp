// The row spool: a compact encoding of cells in blocks, in memory or in an
// unnamed temporary file.
#include "query/sqlite/sqliterowstore.h"

#include "query/queryerror.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A block closes once the open buffer reaches this size after a whole record, so a block can run
// past it by up to one record and a record never spans two blocks.
constexpr std::size_t kBlockSize = 1 << 20;
// Bytes of closed blocks that may stay in memory; the block that takes the total past it, for
// example the ninth block of about a megabyte, sends every block to the file.
constexpr std::size_t kMemoryLimit = 8 << 20;
// High bit of a cell's tag byte: a null cell is stored as its kind with this bit set and nothing
// after it, so kinds must fit in the low seven bits.
constexpr unsigned char kNullTag = 0x80;

// Appends the value's bytes as they lie in memory; only take() reads them back, in the same
// layout.
template <typename T> void put(std::string &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// memcpy rather than a cast, because cells are packed with no alignment.
template <typename T> T take(const char *&at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

QueryError spoolError(const char *what)
{
    return QueryError(std::string("Cannot keep the result's rows in a temporary file: ") + what);
}

} // namespace

SqliteRowStore::SqliteRowStore(int fields) : m_fields(fields)
{
    // The extra room takes the record that crosses kBlockSize, so the buffer seldom has to grow.
    m_open.reserve(kBlockSize + 64 * 1024);
}

SqliteRowStore::~SqliteRowStore() = default;

void SqliteRowStore::append(const Cell *cells)
{
    // Each cell is a tag byte and then its payload: an Integer takes 1 + 8 = 9 bytes, and the text
    // "abc" takes 1 + 4 + 3 = 8 bytes.
    for (int i = 0; i < m_fields; ++i) {
        const Cell &cell = cells[i];
        const auto kind = static_cast<unsigned char>(cell.kind);
        if (cell.isNull) {
            m_open += static_cast<char>(kind | kNullTag);
            continue;
        }
        m_open += static_cast<char>(kind);
        switch (cell.kind) {
        case FieldKind::Integer:
        case FieldKind::Boolean:
            put(m_open, cell.integer);
            break;
        case FieldKind::Unsigned:
            put(m_open, cell.unsignedValue);
            break;
        case FieldKind::Float:
        case FieldKind::Money:
            put(m_open, cell.real);
            break;
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::DateTime:
            put(m_open, cell.when);
            break;
        default:
            put(m_open, static_cast<std::uint32_t>(cell.bytes.size()));
            m_open.append(cell.bytes);
        }
    }
    ++m_records;
    // The size is checked only after a whole record, which is what lets the Reader move to the
    // next block exactly when the current one is used up.
    if (m_open.size() >= kBlockSize)
        closeBlock();
}

void SqliteRowStore::finish()
{
    if (!m_open.empty())
        closeBlock();
    // Blocks are written through stdio but read back with pread, so buffered bytes must reach the
    // file first.
    if (m_file && std::fflush(m_file.get()) != 0)
        throw spoolError(std::strerror(errno));
}

void SqliteRowStore::closeBlock()
{
    Block &block = m_blocks.emplace_back();
    block.size = m_open.size();
    if (m_file) {
        // Written straight from the open block, whose memory is reused: a
        // fresh megabyte for every block costs more in page faults than the
        // copy itself.
        writeToFile(block, m_open);
        m_open.clear();
        return;
    }
    block.bytes = m_open;
    m_open.clear();
    m_inMemory += block.size;
    // m_inMemory counts only the blocks still held in memory, and it is reset to zero once they
    // spill.
    if (m_inMemory <= kMemoryLimit)
        return;
    // Past the limit every block so far, and every block from now on, goes to the file.
    for (Block &kept : m_blocks) {
        writeToFile(kept, kept.bytes);
        // Swapping with an empty string frees the memory, where clear() would keep it; an empty
        // bytes is also how loadBlock knows the block is in the file.
        std::string().swap(kept.bytes);
    }
    m_inMemory = 0;
}

void SqliteRowStore::writeToFile(Block &block, const std::string &bytes)
{
    if (!m_file) {
        m_file.reset(std::tmpfile());
        if (!m_file)
            throw spoolError(std::strerror(errno));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size())
        throw spoolError(std::strerror(errno));
    // Blocks are written one after another, so each offset is the file's size before the write.
    block.offset = m_fileSize;
    m_fileSize += bytes.size();
}

SqliteRowStore::Reader::Reader(std::shared_ptr<const SqliteRowStore> spool)
    : m_spool(std::move(spool)), m_cells(static_cast<std::size_t>(m_spool->m_fields))
{
    first();
}

void SqliteRowStore::Reader::first()
{
    m_record = 0;
    // With no fields no byte is ever written and no block exists, so loading block 0 would throw.
    if (!eof() && m_spool->m_fields > 0) {
        loadBlock(0);
        decode();
    }
}

void SqliteRowStore::Reader::next()
{
    if (eof())
        return;
    // After the last record there is nothing to decode, and the next block may not exist.
    if (++m_record == m_spool->m_records)
        return;
    if (m_spool->m_fields == 0)
        return;
    if (m_at == m_end)
        loadBlock(m_block + 1);
    decode();
}

void SqliteRowStore::Reader::loadBlock(std::size_t index)
{
    const Block &block = m_spool->m_blocks.at(index);
    m_block = index;
    // A block in memory is read where it lies, without a copy.
    if (!block.bytes.empty()) {
        m_data = block.bytes.data();
    } else {
        // pread: readers on several threads share the file but not a position.
        m_buffer.resize(block.size);
        std::size_t done = 0;
        while (done < block.size) {
            ssize_t got = ::pread(fileno(m_spool->m_file.get()), m_buffer.data() + done,
                                  block.size - done, static_cast<off_t>(block.offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // A read of zero bytes before the block is complete means the file ended early.
            if (got <= 0)
                throw spoolError(got < 0 ? std::strerror(errno) : "the file is shorter");
            done += static_cast<std::size_t>(got);
        }
        m_data = m_buffer.data();
    }
    m_at = m_data;
    m_end = m_data + block.size;
}

void SqliteRowStore::Reader::decode()
{
    for (Cell &cell : m_cells) {
        const auto tag = static_cast<unsigned char>(*m_at++);
        // The cell is reset first so that nothing from the previous record is left in it; a null
        // cell keeps only its kind.
        cell = Cell{};
        cell.kind = static_cast<FieldKind>(tag & ~kNullTag);
        if (tag & kNullTag)
            continue;
        cell.isNull = false;
        switch (cell.kind) {
        case FieldKind::Integer:
        case FieldKind::Boolean:
            cell.integer = take<std::int64_t>(m_at);
            break;
        case FieldKind::Unsigned:
            cell.unsignedValue = take<std::uint64_t>(m_at);
            break;
        case FieldKind::Float:
        case FieldKind::Money:
            cell.real = take<double>(m_at);
            break;
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::DateTime:
            cell.when = take<DateTimeParts>(m_at);
            break;
        default: {
            const auto size = take<std::uint32_t>(m_at);
            // The view points into the block's data, which m_buffer replaces when the next block
            // is loaded.
            cell.bytes = std::string_view(m_at, size);
            m_at += size;
        }
        }
    }
}
