// The grid loader's batches.
#include "control/gridloader.h"

#include "control/connectionlease.h"
#include "query/cursor.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace {
// The first rows come after a handful, so the grid fills at once; batches
// then grow, because each publish costs two writes and a wake-up of the grid.
constexpr std::int64_t kFirstBatch = 64;
constexpr std::int64_t kLargestBatch = 16384;
} // namespace

GridLoader::GridLoader(std::shared_ptr<Result> result, const std::string &folder,
                       std::shared_ptr<ConnectionLease> lease, std::function<void()> interrupt)
    : m_result(std::move(result)), m_cursor(&m_result->cursor()),
      m_store(folder, m_cursor->fieldCount()), m_lease(std::move(lease)),
      m_interrupt(std::move(interrupt))
{
    for (int i = 0; i < m_cursor->fieldCount(); ++i) {
        m_names.push_back(m_cursor->fieldName(i));
        m_kinds.push_back(m_cursor->fieldKind(i));
    }
}

GridLoader::~GridLoader() = default;

void GridLoader::stop()
{
    BackgroundTask::stop();
    m_cursor = nullptr;
    m_result.reset();
}

void GridLoader::interruptWork()
{
    // A batch inside a long engine call (sorting for its first row) would not
    // look at the flag until the call returns; one that waits for the lease
    // must not break off the call of whoever holds it.
    m_lease->interruptBorrower(m_interrupt);
    m_lease->wake();
}

bool GridLoader::readBatch(std::int64_t rows)
{
    const int fields = m_store.fieldCount();
    for (std::int64_t row = 0; row < rows && !m_cursor->eof(); ++row) {
        for (int field = 0; field < fields; ++field)
            m_store.appendCell(m_cursor->cell(field));
        m_store.endRow();
        m_cursor->next();
    }
    m_store.publish();
    return !m_cursor->eof();
}

void GridLoader::publishRowsRead() noexcept
{
    try {
        m_store.dropPartialRow();
        m_store.publish();
    } catch (const std::exception &) {
        // The disk refused them: the rows published before stay.
    }
}

void GridLoader::endRun() noexcept
{
    // What the text wrote is kept once its rows are all read.
    try {
        if (m_error.empty())
            m_result->commit();
        else
            m_result->rollBack();
    } catch (const std::exception &e) {
        m_error = e.what();
    }
    m_cursor = nullptr;
    m_result.reset();
}

bool GridLoader::waitUntilRead(const std::atomic<bool> &stop)
{
    std::unique_lock lock(m_readMutex);
    while (!m_read) {
        if (stop.load())
            return false;
        m_readEnded.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void GridLoader::work()
{
    std::int64_t batch = kFirstBatch;
    while (m_lease->borrow(cancelFlag())) {
        bool more = false;
        try {
            more = !m_cursor->eof() && readBatch(batch);
        } catch (const std::exception &e) {
            m_error = e.what();
            publishRowsRead();
        }
        // Done: the cursor goes and the run ends while the connection is
        // still borrowed, so that neither crosses anyone else's use.
        if (!more)
            endRun();
        m_lease->giveBack();
        if (!more) {
            {
                std::lock_guard lock(m_readMutex);
                m_read = true;
            }
            m_readEnded.notify_all();
            return;
        }
        batch = std::min(batch * 4, kLargestBatch);
        reportProgress();
    }
}
