// Reading a whole result into a RowStore on a thread of its own, so that the
// data grid can show any row while the rest is still being read.
//
// The reader owns its cursor (a clone of the dataset's) and reads it from the
// first record to the last, publishing rows in growing batches: the first
// ones at once, later ones in larger steps that cost less per row. Whoever
// else needs the cursor's connection (an export) pauses the reader first,
// because an engine connection serves one thread at a time.
#pragma once

#include "base/rowstore.h"
#include "query/cursor.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SpoolReader
{
public:
    // Called on the reading thread after each batch and once at the end
    // (`finished`; `error` is empty unless reading failed). It must only hand
    // the news over, never call back into the reader.
    using Progress =
        std::function<void(std::int64_t rows, bool finished, const std::string &error)>;

    // Starts reading `cursor` (standing on its first record) into a spool in
    // `folder`. `interrupt` stops the engine mid-call (the connection's
    // Connection::interrupt), for stop(); it may be empty. Throws
    // std::runtime_error when the spool cannot be made.
    SpoolReader(std::unique_ptr<Cursor> cursor, const std::string &folder,
                std::function<void()> interrupt, Progress progress);
    // Stops reading, interrupting the engine, and waits for the thread.
    ~SpoolReader();
    SpoolReader(const SpoolReader &) = delete;
    SpoolReader &operator=(const SpoolReader &) = delete;

    // The rows read so far; read them on one thread only.
    RowStore &spool() { return m_spool; }

    // Stops reading for good and waits for the thread; the rows read stay.
    // The cursor is dropped here, so its connection may close afterwards.
    void stop();

    // Holds the reader between two batches until resume(), so another thread
    // may use the cursor's connection. Blocks until the reader is held (or has
    // finished); call it from the thread that will use the connection.
    void pause();
    void resume();

    // Holds a reader (may be null) paused for as long as it lives.
    class Pause
    {
    public:
        explicit Pause(SpoolReader *reader) : m_reader(reader)
        {
            if (m_reader)
                m_reader->pause();
        }
        ~Pause()
        {
            if (m_reader)
                m_reader->resume();
        }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        SpoolReader *m_reader;
    };

private:
    void run();
    // Waits while paused; false when the reader must stop.
    bool waitUntilFree();

    std::unique_ptr<Cursor> m_cursor;
    RowStore m_spool;
    std::function<void()> m_interrupt;
    Progress m_progress;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pauses = 0;     // pause() calls not yet resumed
    bool m_held = false;  // the thread waits between batches
    bool m_done = false;  // the thread has finished reading
    bool m_stop = false;  // asked to stop for good
    std::thread m_thread; // last: starts once the rest is set up
};
