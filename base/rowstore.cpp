// The row store's chunks, its file and its readers.
#include "base/rowstore.h"

#include "base/cellcoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Rows in memory up to this many bytes; a result past it goes to the file.
constexpr std::size_t kMemoryBytes = 8 << 20;
constexpr std::size_t kChunkBytes = 1 << 20;
// The writer moves its pending rows on at about this size, so that its own
// buffer stays small whether or not anyone publishes.
constexpr std::size_t kPendingBytes = 256 << 10;
constexpr std::int64_t kIndexStride = 128;
// A reader reads the file a window of at least this much at a time, into a
// buffer of its own: memory stays flat, where a map of the whole file would
// count every page read in the process's resident size.
constexpr std::uint64_t kWindowBytes = 1 << 20;

// A file in `folder` that has no name, so it goes when its descriptor closes.
// O_TMPFILE where the file system has it; otherwise a named file that is
// unlinked at once.
int openUnnamedFile(const std::string &folder)
{
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/zarno-rows-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot keep the result's rows in " + folder + ": " +
                                 std::strerror(errno));
    ::unlink(name.c_str());
    return fd;
}

} // namespace

RowStore::RowStore(const std::string &folder, int fieldCount, FileOpening opening)
    : m_fields(fieldCount), m_folder(folder),
      m_fd(opening == FileOpening::Now ? openUnnamedFile(folder) : -1),
      // A store whose file is there from the start (the grid's) keeps only
      // its first chunk in memory: the rest is paged by the system as a
      // file's, so a large result costs the process no more than before.
      m_memoryBytes(opening == FileOpening::Now ? kChunkBytes : kMemoryBytes)
{
    // The first chunk is there from the start, so that every place the index
    // notes lies in a chunk or the file. The system gives its pages only as
    // they are written.
    Chunk first;
    first.data.reset(new char[kChunkBytes]);
    first.capacity = kChunkBytes;
    m_inMemory = kChunkBytes;
    m_chunks.push_back(std::move(first));
    m_pendingMarks.push_back(0);
}

RowStore::~RowStore()
{
    m_ownReader.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::runtime_error RowStore::failure(int error) const
{
    return std::runtime_error("Cannot keep the result's rows in " + m_folder + ": " +
                              std::strerror(error));
}

void RowStore::appendCell(const Cell &cell)
{
    cellcoding::encode(m_pending, cell);
}

void RowStore::endRow()
{
    m_longestRow = std::max<std::uint64_t>(m_longestRow, m_pending.size() - m_rowStart);
    if (++m_appended % kIndexStride == 0)
        m_pendingMarks.push_back(m_pending.size());
    // The row is whole before it may be flushed, so that a disk that
    // refuses it leaves no row half appended.
    m_rowStart = m_pending.size();
    if (m_pending.size() >= kPendingBytes)
        flush();
}

void RowStore::dropPartialRow()
{
    m_pending.commit(m_pending.data() + m_rowStart);
}

void RowStore::publish()
{
    flush();
    m_publishedLongestRow.store(m_longestRow, std::memory_order_relaxed);
    m_publishedFileSize.store(m_fileSize, std::memory_order_release);
    m_published.store(m_appended, std::memory_order_release);
}

RowStore::Place RowStore::makeRoom(std::size_t bytes)
{
    // One byte more than the rows, so that a chunk always has room to say
    // where the rows go on.
    const std::size_t needed = bytes + 1;
    if (!m_toFile) {
        Chunk &last = m_chunks.back();
        if (last.capacity - last.used >= needed)
            return {std::int64_t(m_chunks.size()) - 1, last.used};
        last.data[last.used] = static_cast<char>(cellcoding::kContinuesElsewhere);
        const std::size_t capacity = std::max(kChunkBytes, needed);
        m_toFile = m_inMemory + capacity > m_memoryBytes;
        if (!m_toFile) {
            Chunk chunk;
            chunk.data.reset(new char[capacity]);
            chunk.capacity = capacity;
            m_inMemory += capacity;
            std::lock_guard lock(m_lock);
            m_chunks.push_back(std::move(chunk));
            return {std::int64_t(m_chunks.size()) - 1, 0};
        }
    }
    return {kFile, m_fileSize};
}

void RowStore::flush()
{
    if (m_pending.empty() && m_pendingMarks.empty())
        return;
    // With nothing to write, a mark is where the next rows will go on: the
    // end of the last chunk, or of the file.
    const Place at = !m_pending.empty() ? makeRoom(m_pending.size())
                     : m_toFile         ? Place{kFile, m_fileSize}
                                : Place{std::int64_t(m_chunks.size()) - 1, m_chunks.back().used};
    if (at.segment == kFile) {
        writeToFile(m_pending.data(), m_pending.size());
    } else if (!m_pending.empty()) {
        Chunk &chunk = m_chunks[static_cast<std::size_t>(at.segment)];
        std::memcpy(chunk.data.get() + chunk.used, m_pending.data(), m_pending.size());
        chunk.used += m_pending.size();
    }
    if (!m_pendingMarks.empty()) {
        std::lock_guard lock(m_lock);
        for (std::size_t mark : m_pendingMarks)
            m_index.push_back({at.segment, at.offset + mark});
    }
    m_pending.clear();
    m_pendingMarks.clear();
    m_rowStart = 0;
}

void RowStore::writeToFile(const char *bytes, std::size_t size)
{
    // Readers look at m_fd only for rows published after this write.
    if (m_fd < 0)
        m_fd = openUnnamedFile(m_folder);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written =
            ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(m_fileSize + done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    m_fileSize += size;
}

void RowStore::readRow(std::int64_t row, std::vector<Cell> &cells)
{
    if (!m_ownReader)
        m_ownReader = std::make_unique<Reader>(*this);
    m_ownReader->readRow(row, cells);
}

RowStore::Reader::Reader(const RowStore &store) : m_store(store) {}

RowStore::Reader::~Reader() = default;

void RowStore::Reader::readRow(std::int64_t row, std::vector<Cell> &cells)
{
    cells.resize(static_cast<std::size_t>(m_store.m_fields));
    if (row != m_nextRow)
        seek(row);
    if (!cells.empty()) {
        const char *start = rowStart();
        const char *at = start;
        for (Cell &cell : cells)
            at = cellcoding::decode(at, cell);
        m_offset += static_cast<std::uint64_t>(at - start);
    }
    m_nextRow = row + 1;
}

void RowStore::Reader::seek(std::int64_t row)
{
    Place place;
    {
        std::lock_guard lock(m_store.m_lock);
        place = m_store.m_index[static_cast<std::size_t>(row / kIndexStride)];
    }
    useSegment(place.segment);
    m_offset = place.offset;
    if (m_store.m_fields > 0) {
        for (std::int64_t skipped = row / kIndexStride * kIndexStride; skipped < row; ++skipped) {
            const char *start = rowStart();
            const char *at = start;
            for (int field = 0; field < m_store.m_fields; ++field)
                at = cellcoding::skip(at);
            m_offset += static_cast<std::uint64_t>(at - start);
        }
    }
    m_nextRow = row;
}

const char *RowStore::Reader::rowStart()
{
    if (m_segment == kFile) {
        // A row that starts in the window lies wholly in it when the window
        // reaches the end of the rows published at the time it was read, or
        // has room for the longest row.
        const bool inWindow = m_offset >= m_windowStart && m_offset < m_windowEnd &&
                              (m_windowComplete || m_offset + m_store.m_publishedLongestRow.load(
                                                                  std::memory_order_relaxed) <=
                                                       m_windowEnd);
        if (!inWindow)
            fillWindow();
        return m_window.get() + (m_offset - m_windowStart);
    }
    if (static_cast<unsigned char>(m_base[m_offset]) != cellcoding::kContinuesElsewhere)
        return m_base + m_offset;
    // The chunk ends here; the rows go on in the next chunk or, after the
    // last one, at the start of the file.
    std::int64_t next = m_segment + 1;
    {
        std::lock_guard lock(m_store.m_lock);
        if (next >= std::int64_t(m_store.m_chunks.size()))
            next = kFile;
    }
    useSegment(next);
    m_offset = 0;
    return rowStart();
}

void RowStore::Reader::useSegment(std::int64_t segment)
{
    m_segment = segment;
    if (segment == kFile) {
        m_base = nullptr;
        return;
    }
    std::lock_guard lock(m_store.m_lock);
    m_base = m_store.m_chunks[static_cast<std::size_t>(segment)].data.get();
}

void RowStore::Reader::fillWindow()
{
    // The row at m_offset was published, so it ends within the published size.
    const std::uint64_t published = m_store.m_publishedFileSize.load(std::memory_order_acquire);
    // Room for the longest row after every place in the first kWindowBytes,
    // so that reading on, or back within a stride of the index, reads the
    // file again only every kWindowBytes.
    const std::uint64_t wanted =
        kWindowBytes + m_store.m_publishedLongestRow.load(std::memory_order_relaxed);
    const std::size_t length = static_cast<std::size_t>(std::min(wanted, published - m_offset));
    if (length > m_windowCapacity) {
        m_window.reset(new char[length]);
        m_windowCapacity = length;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_store.m_fd, m_window.get() + done, length - done,
                                    static_cast<off_t>(m_offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error(std::string("Cannot read back the result's rows: ") +
                                     (got < 0 ? std::strerror(errno) : "the file is shorter"));
        done += static_cast<std::size_t>(got);
    }
    m_windowStart = m_offset;
    m_windowEnd = m_offset + length;
    m_windowComplete = m_windowEnd == published;
}
