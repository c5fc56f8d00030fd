// The row spool's two files, their encoding and their maps.
#include "base/rowspool.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A file in `folder` that has no name, so it goes when its descriptor closes.
// O_TMPFILE where the file system has it; otherwise a named file that is
// unlinked at once.
int openUnnamedFile(const std::string &folder)
{
    // O_TMPFILE opens the folder itself, not a file in it. When this open fails, for any reason,
    // the named route below is tried.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/zarno-rows-XXXXXX";
    // mkostemp replaces the six Xs in place, so name holds the real name that is unlinked next.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot keep the result's rows in " + folder + ": " +
                                 std::strerror(errno));
    ::unlink(name.c_str());
    return fd;
}

// Copies the value's bytes as they lie in memory, in the machine's own byte order.
template <typename T> void put(std::string &out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// memcpy reads from any address, since a value inside the map need not be aligned.
template <typename T> T take(const char *&from)
{
    T value;
    std::memcpy(&value, from, sizeof(T));
    from += sizeof(T);
    return value;
}

bool hasBytes(FieldKind kind)
{
    return kind == FieldKind::Text || kind == FieldKind::Memo || kind == FieldKind::Binary ||
           kind == FieldKind::Decimal || kind == FieldKind::Variant;
}

// These kinds are kept as a four-byte year and five one-byte parts: nine bytes after the tag.
bool hasDate(FieldKind kind)
{
    return kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime;
}

} // namespace

RowSpool::RowSpool(const std::string &folder, int fieldCount)
    : m_fields(fieldCount), m_folder(folder)
{
    m_dataFd = openUnnamedFile(folder);
    try {
        // A throwing constructor runs no destructor, so the first file is closed here before the
        // exception leaves.
        m_endsFd = openUnnamedFile(folder);
    } catch (...) {
        ::close(m_dataFd);
        throw;
    }
}

RowSpool::~RowSpool()
{
    // unmap does nothing for a map never made, so a spool that was never read is destroyed the
    // same way.
    unmap(m_dataMap);
    unmap(m_endsMap);
    ::close(m_dataFd);
    ::close(m_endsFd);
}

void RowSpool::appendCell(const Cell &cell)
{
    if (cell.isNull) {
        // Tag 0 marks a null cell, and no value follows it.
        m_pendingData.push_back('\0');
        return;
    }
    {
        // Other cells are tagged with their kind plus one so that no kind collides with the null
        // tag. readRow subtracts the one.
        m_pendingData.push_back(static_cast<char>(static_cast<std::uint8_t>(cell.kind) + 1));
        if (hasBytes(cell.kind)) {
            // The length is kept in four bytes, so at most UINT32_MAX of the bytes are stored.
            const auto size =
                static_cast<std::uint32_t>(std::min<std::size_t>(cell.bytes.size(), UINT32_MAX));
            put(m_pendingData, size);
            m_pendingData.append(cell.bytes.data(), size);
        } else if (hasDate(cell.kind)) {
            const DateTimeParts &w = cell.when;
            put(m_pendingData, static_cast<std::int32_t>(w.year));
            for (int part : {w.month, w.day, w.hour, w.minute, w.second})
                m_pendingData.push_back(static_cast<char>(part));
        } else if (cell.kind == FieldKind::Unsigned) {
            put(m_pendingData, cell.unsignedValue);
        } else if (cell.kind == FieldKind::Float || cell.kind == FieldKind::Money) {
            put(m_pendingData, cell.real);
        } else {
            // Every remaining kind keeps its eight-byte integer.
            put(m_pendingData, cell.integer);
        }
    }
}

void RowSpool::endRow()
{
    ++m_appended;
    // A row's end is the data file's size once its bytes are written: the written size plus what
    // is pending. Example: 100 bytes written and 20 pending give an end of 120, where the next row
    // begins.
    put(m_pendingEnds, static_cast<std::uint64_t>(m_dataSize + m_pendingData.size()));
}

void RowSpool::writeAll(int fd, const std::string &bytes, std::uint64_t &fileSize)
{
    // Writes at explicit offsets and advances by what each call wrote, since one pwrite may write
    // fewer bytes than asked.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(fileSize + done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("Cannot keep the result's rows in " + m_folder + ": " +
                                     std::strerror(errno));
        }
        done += static_cast<std::size_t>(written);
    }
    fileSize += bytes.size();
}

void RowSpool::publish()
{
    if (m_pendingEnds.empty())
        return;
    // The rows' bytes before their ends: a reader that sees an end finds its row.
    writeAll(m_dataFd, m_pendingData, m_dataSize);
    writeAll(m_endsFd, m_pendingEnds, m_endsSize);
    m_pendingData.clear();
    m_pendingEnds.clear();
    // The count is stored with release only after both writes. A reader whose acquire load in
    // rowCount() sees it finds those rows' bytes and ends in the files.
    m_published.store(m_appended, std::memory_order_release);
}

void RowSpool::unmap(Map &map)
{
    if (map.data)
        ::munmap(const_cast<char *>(map.data), map.length);
    // Reset to empty, so that cover() maps afresh and a second unmap does nothing.
    map = {};
}

void RowSpool::cover(int fd, Map &map, std::size_t bytes)
{
    if (bytes <= map.length)
        return;
    // Grown in large steps, so scrolling through a growing file remaps rarely.
    // Only bytes that were written are ever touched, so a map that reaches
    // past the end of the file is safe.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // At least the bytes asked for, twice the old map, and 4 MiB. Example: a first call for 8
    // bytes maps 4 MiB, and a later call for just past 4 MiB maps 8 MiB.
    std::size_t length = std::max({bytes, map.length * 2, std::size_t(1) << 22});
    length = (length + page - 1) / page * page;
    // The old map goes first, so the bytes of cells from an earlier readRow are no longer valid.
    unmap(map);
    void *data = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        throw std::runtime_error(std::string("Cannot read back the result's rows: ") +
                                 std::strerror(errno));
    map.data = static_cast<const char *>(data);
    map.length = length;
}

void RowSpool::readRow(std::int64_t row, std::vector<Cell> &cells)
{
    const auto index = static_cast<std::size_t>(row);
    // The ends file holds one eight-byte end per row, so row i's end is entry i. Covering i+1
    // entries makes it readable.
    cover(m_endsFd, m_endsMap, (index + 1) * sizeof(std::uint64_t));
    const char *endAt = m_endsMap.data + index * sizeof(std::uint64_t);
    const auto end = take<std::uint64_t>(endAt);
    // Row 0 begins at 0, and any other row begins at the previous row's end. Example: ends 40 and
    // 95 give row 1 the bytes from 40 up to 95.
    std::uint64_t begin = 0;
    if (index > 0) {
        const char *beginAt = m_endsMap.data + (index - 1) * sizeof(std::uint64_t);
        begin = take<std::uint64_t>(beginAt);
    }
    // The data map must reach the row's end, not only its start.
    cover(m_dataFd, m_dataMap, static_cast<std::size_t>(end));

    cells.resize(static_cast<std::size_t>(m_fields));
    const char *at = m_dataMap.data + begin;
    for (Cell &cell : cells) {
        // Every cell is reset first, so a null cell carries nothing over from an earlier row.
        cell = Cell();
        const auto tag = static_cast<std::uint8_t>(*at++);
        if (tag == 0)
            continue;
        cell.isNull = false;
        // Undoes the plus one that appendCell added.
        cell.kind = static_cast<FieldKind>(tag - 1);
        if (hasBytes(cell.kind)) {
            const auto size = take<std::uint32_t>(at);
            // The view points into the map, so it is valid only until a later cover() remaps.
            cell.bytes = std::string_view(at, size);
            at += size;
        } else if (hasDate(cell.kind)) {
            DateTimeParts &w = cell.when;
            w.year = take<std::int32_t>(at);
            for (int *part : {&w.month, &w.day, &w.hour, &w.minute, &w.second})
                *part = static_cast<unsigned char>(*at++);
        } else if (cell.kind == FieldKind::Unsigned) {
            cell.unsignedValue = take<std::uint64_t>(at);
        } else if (cell.kind == FieldKind::Float || cell.kind == FieldKind::Money) {
            cell.real = take<double>(at);
        } else {
            cell.integer = take<std::int64_t>(at);
        }
    }
}
