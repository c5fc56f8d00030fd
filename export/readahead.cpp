// The read-ahead cursor: one producer thread, one consumer, a bounded queue.
#include "export/readahead.h"

#include "base/cellcoding.h"
#include "query/queryerror.h"

namespace {
// Large enough that handing a batch over (a wake-up of the other thread)
// is rare, small enough that the batches in flight stay within a few MB.
constexpr std::size_t kBatchRecords = 1024;
// A batch of long texts or blobs ends early, so that memory stays bounded.
constexpr std::size_t kBatchBytes = 8 << 20;
// At most this many filled batches wait for the consumer; the producer blocks before adding
// another until one is taken.
constexpr std::size_t kMaxReady = 3;

} // namespace

// m_cells holds one decoded Cell per field, overwritten by each decodeRecord().
ReadAheadCursor::ReadAheadCursor(Cursor &inner, std::int64_t recordCount)
    : m_inner(inner), m_fields(inner.fieldCount()), m_recordCount(recordCount),
      m_cells(static_cast<std::size_t>(m_fields))
{
}

ReadAheadCursor::~ReadAheadCursor()
{
    // Joins the producer before the members go, since that thread uses m_inner and the queues.
    stop();
}

void ReadAheadCursor::Batch::clear()
{
    // `records` keeps its capacity: a batch is refilled in place.
    records.clear();
    count = 0;
    last = false;
    error = nullptr;
}

void ReadAheadCursor::start()
{
    m_stop = false;
    // m_stop is reset before the thread exists, so a new producer never sees the previous stop.
    m_thread = std::thread([this] { produce(); });
}

void ReadAheadCursor::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the mutex lets a producer waiting for room see it once woken;
        // batches still queued go back to the spares for the next start().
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
    try {
        // The byte limit is tested before each record, so one large record can take a batch past 8
        // MB, but the next record then starts a new batch.
        while (batch.count < kBatchRecords && batch.records.size() < kBatchBytes &&
               !m_inner.eof()) {
            for (int i = 0; i < m_fields; ++i)
                cellcoding::encode(batch.records, m_inner.cell(i));
            ++batch.count;
            m_inner.next();
        }
        batch.last = m_inner.eof();
    } catch (...) {
        // An exception from the inner cursor is kept together with the records already encoded;
        // `last` stays false.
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
                // Only the first batch calls first() on the inner cursor; a failure there travels
                // to the consumer as that batch's error.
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
        // On stop the batch in hand is dropped, not returned to the spares.
        if (m_stop)
            return;
        m_ready.push_back(std::move(batch));
        m_changed.notify_all();
        // After the last batch or an error the producer ends; next() rethrows an error batch's
        // exception or stops at a last batch, so the consumer never waits for more.
        if (done)
            return;
    }
}

void ReadAheadCursor::takeBatch()
{
    std::unique_lock lock(m_mutex);
    // The finished batch goes back to the producer as a spare, keeping its buffer's capacity.
    m_spare.push_back(std::move(m_current));
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_changed.notify_all();
    m_record = 0;
    m_next = m_current.records.data();
    // An error is rethrown here only when the batch holds no records; otherwise those records are
    // read first, and next() rethrows once they run out.
    if (m_current.count == 0 && m_current.error)
        std::rethrow_exception(m_current.error);
    decodeRecord();
}

void ReadAheadCursor::decodeRecord()
{
    if (m_record >= m_current.count)
        return;
    for (Cell &cell : m_cells)
        m_next = cellcoding::decode(m_next, cell);
}

void ReadAheadCursor::first()
{
    // first() restarts from scratch: any old producer is joined, the current batch is emptied, and
    // a new producer reads from the inner cursor's first record.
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
    if (++m_record < m_current.count)
        return decodeRecord();
    if (m_current.error)
        std::rethrow_exception(m_current.error);
    if (!m_current.last)
        takeBatch();
}

bool ReadAheadCursor::eof() const
{
    // A pending error keeps eof() false, so the caller calls next() and meets the exception
    // instead of a silent end.
    return m_record >= m_current.count && m_current.last && !m_current.error;
}

Cell ReadAheadCursor::cell(int field) const
{
    if (m_record >= m_current.count)
        throw QueryError("No current record");
    return m_cells[static_cast<std::size_t>(field)];
}

std::unique_ptr<Cursor> ReadAheadCursor::clone()
{
    throw QueryError("A cursor that reads ahead cannot be cloned");
}
