// The grid loader's thread and its pause handshake.
#include "control/gridloader.h"

#include "query/cursor.h"

#include <algorithm>
#include <exception>

namespace {
// The first rows come after a handful, so the grid fills at once; batches
// then grow, because each publish costs two writes and a wake-up of the grid.
constexpr std::int64_t kFirstBatch = 64;
constexpr std::int64_t kLargestBatch = 16384;
} // namespace

GridLoader::GridLoader(std::unique_ptr<Cursor> cursor, const std::string &folder,
                       std::function<void()> interrupt, Progress progress)
    : m_cursor(std::move(cursor)), m_spool(folder, m_cursor->fieldCount()),
      m_interrupt(std::move(interrupt)), m_progress(std::move(progress)),
      m_thread([this] { run(); })
{
}

GridLoader::~GridLoader()
{
    stop();
}

void GridLoader::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop && !m_thread.joinable())
            return;
        m_stop = true;
        // A reader inside a long engine call (sorting for its first row)
        // would not look at the flag until the call returns.
        if (!m_done && !m_held && m_interrupt)
            m_interrupt();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_cursor.reset();
}

void GridLoader::pause()
{
    std::unique_lock lock(m_mutex);
    ++m_pauses;
    m_changed.wait(lock, [this] { return m_held || m_done; });
}

void GridLoader::resume()
{
    {
        std::lock_guard lock(m_mutex);
        --m_pauses;
    }
    m_changed.notify_all();
}

bool GridLoader::waitUntilFree()
{
    std::unique_lock lock(m_mutex);
    if (m_pauses > 0 && !m_stop) {
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_pauses == 0 || m_stop; });
        m_held = false;
    }
    return !m_stop;
}

void GridLoader::run()
{
    std::string error;
    std::int64_t batch = kFirstBatch;
    const int fields = m_spool.fieldCount();
    try {
        while (waitUntilFree() && !m_cursor->eof()) {
            for (std::int64_t row = 0; row < batch && !m_cursor->eof(); ++row) {
                for (int field = 0; field < fields; ++field)
                    m_spool.appendCell(m_cursor->cell(field));
                m_spool.endRow();
                m_cursor->next();
            }
            m_spool.publish();
            batch = std::min(batch * 4, kLargestBatch);
            if (!m_cursor->eof() && m_progress)
                m_progress(m_spool.rowCount(), false, {});
        }
    } catch (const std::exception &e) {
        error = e.what();
    }
    bool stopped;
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        stopped = m_stop;
    }
    m_changed.notify_all();
    if (m_progress && !stopped)
        m_progress(m_spool.rowCount(), true, error);
}
