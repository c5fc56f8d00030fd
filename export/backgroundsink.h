// A sink that hands its blocks to a thread of its own, which writes them to
// the real sink. Formatting the next block goes on while the kernel copies
// the last one, so a large export is not held up by the file system.
//
// Like ReadAheadCursor it is a stage inside one export, not a
// BackgroundTask (control/backgroundtask.h): its thread lives as long as the
// object, blocks travel without a copy, and a task's reports and shared
// ownership would only add cost to every block zarno-export writes. A
// cancelled export simply destroys it, which drops what was not written.
#pragma once

#include "export/sink.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundSink : public Sink
{
public:
    explicit BackgroundSink(Sink &target);
    // Stops the thread; blocks not yet written are dropped (a failed export
    // must not write more).
    ~BackgroundSink() override;

    // Queues a copy of the bytes. Throws the target's failure of an earlier block.
    void write(const char *data, std::size_t size) override;
    // Queues the block itself and hands back an emptied one: the writer
    // thread then writes every byte without a copy in between.
    bool exchange(std::vector<char> &block, std::size_t size) override;
    // Waits until every queued block is written; throws the target's failure.
    void finish();

private:
    void run();
    void rethrowFailure();

    Sink &m_target;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<char>> m_queue; // at most kMaxQueued blocks
    std::vector<std::vector<char>> m_spare; // emptied blocks, reused
    bool m_busy = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread; // last: starts once the rest is set up
};
