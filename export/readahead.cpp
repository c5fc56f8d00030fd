// The read-ahead cursor: one producer thread, one consumer, a bounded queue.
#include "export/readahead.h"

#include "query/queryerror.h"

#include <cstring>

namespace {
// Large enough that handing a batch over (a wake-up of the other thread)
// is rare, small enough that the batches in flight stay within a few MB.
constexpr std::size_t kBatchRecords = 1024;
// A batch of long texts or blobs ends early, so that memory stays bounded.
constexpr std::size_t kBatchBytes = 8 << 20;
constexpr std::size_t kMaxReady = 3;

bool hasParts(FieldKind kind)
{
    return kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime;
}

} // namespace

ReadAheadCursor::ReadAheadCursor(Cursor &inner, std::int64_t recordCount)
    : m_inner(inner), m_fields(inner.fieldCount()), m_recordCount(recordCount)
{
}

ReadAheadCursor::~ReadAheadCursor()
{
    stop();
}

void ReadAheadCursor::Batch::clear()
{
    // `cells` keeps its size: a batch is refilled in place.
    arena.clear();
    records = 0;
    last = false;
    error = nullptr;
}

void ReadAheadCursor::start()
{
    m_stop = false;
    m_thread = std::thread([this] { produce(); });
}

void ReadAheadCursor::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    for (Batch &batch : m_ready)
        m_spare.push_back(std::move(batch));
    m_ready.clear();
}

void ReadAheadCursor::fill(Batch &batch)
{
    const std::size_t fields = static_cast<std::size_t>(m_fields);
    batch.cells.resize(kBatchRecords * fields);
    std::size_t index = 0;
    try {
        while (batch.records < kBatchRecords && batch.arena.size() < kBatchBytes &&
               !m_inner.eof()) {
            for (int i = 0; i < m_fields; ++i, ++index) {
                const Cell cell = m_inner.cell(i);
                StoredCell &stored = batch.cells[index];
                stored.kind = cell.kind;
                stored.isNull = cell.isNull;
                switch (cell.kind) {
                case FieldKind::Unsigned:
                    stored.number = cell.unsignedValue;
                    break;
                case FieldKind::Float:
                case FieldKind::Money:
                    std::memcpy(&stored.number, &cell.real, sizeof cell.real);
                    break;
                default:
                    stored.number = static_cast<std::uint64_t>(cell.integer);
                }
                stored.begin = batch.arena.size();
                stored.length = cell.bytes.size();
                batch.arena.append(cell.bytes);
                if (hasParts(cell.kind))
                    batch.arena.append(reinterpret_cast<const char *>(&cell.when), sizeof cell.when);
            }
            ++batch.records;
            m_inner.next();
        }
        batch.last = m_inner.eof();
    } catch (...) {
        batch.error = std::current_exception();
    }
}

void ReadAheadCursor::produce()
{
    bool atStart = true;
    for (;;) {
        Batch batch;
        {
            std::lock_guard lock(m_mutex);
            if (!m_spare.empty()) {
                batch = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        batch.clear();
        if (atStart) {
            try {
                m_inner.first();
            } catch (...) {
                batch.error = std::current_exception();
            }
            atStart = false;
        }
        if (!batch.error)
            fill(batch);
        const bool done = batch.last || batch.error;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready.size() < kMaxReady || m_stop; });
        if (m_stop)
            return;
        m_ready.push_back(std::move(batch));
        m_changed.notify_all();
        if (done)
            return;
    }
}

void ReadAheadCursor::takeBatch()
{
    std::unique_lock lock(m_mutex);
    m_spare.push_back(std::move(m_current));
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_changed.notify_all();
    m_record = 0;
    if (m_current.records == 0 && m_current.error)
        std::rethrow_exception(m_current.error);
}

void ReadAheadCursor::first()
{
    stop();
    m_current.clear();
    m_current.last = true;
    start();
    takeBatch();
}

void ReadAheadCursor::next()
{
    if (eof())
        return;
    if (++m_record < m_current.records)
        return;
    if (m_current.error)
        std::rethrow_exception(m_current.error);
    if (!m_current.last)
        takeBatch();
}

bool ReadAheadCursor::eof() const
{
    return m_record >= m_current.records && m_current.last && !m_current.error;
}

Cell ReadAheadCursor::cell(int field) const
{
    if (m_record >= m_current.records)
        throw QueryError("No current record");
    const StoredCell &stored =
        m_current.cells[m_record * static_cast<std::size_t>(m_fields) +
                        static_cast<std::size_t>(field)];
    Cell cell;
    cell.kind = stored.kind;
    cell.isNull = stored.isNull;
    switch (stored.kind) {
    case FieldKind::Unsigned:
        cell.unsignedValue = stored.number;
        break;
    case FieldKind::Float:
    case FieldKind::Money:
        std::memcpy(&cell.real, &stored.number, sizeof cell.real);
        break;
    default:
        cell.integer = static_cast<std::int64_t>(stored.number);
    }
    const char *bytes = m_current.arena.data() + stored.begin;
    cell.bytes = std::string_view(bytes, stored.length);
    if (hasParts(stored.kind))
        std::memcpy(&cell.when, bytes + stored.length, sizeof cell.when);
    return cell;
}

std::unique_ptr<Cursor> ReadAheadCursor::clone()
{
    throw QueryError("A cursor that reads ahead cannot be cloned");
}
