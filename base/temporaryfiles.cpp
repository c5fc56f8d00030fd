// A fixed table, so that the signal handler neither allocates nor locks.
#include "base/temporaryfiles.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

enum SlotState : int
{
    Free,
    Filling,
    Listed
};

struct Slot
{
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

// A handful of files at once is plenty: one per export and one per settings
// or SQL file being written.
Slot g_slots[16];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

} // namespace

int listTemporaryFile(const char *path)
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < int(std::size(g_slots)); ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(g_slots[i].path, path, length + 1);
        g_slots[i].state.store(Listed);
        return i;
    }
    return -1;
}

void forgetTemporaryFile(int slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(Free);
}

void removeTemporaryFiles()
{
    for (Slot &slot : g_slots)
        if (slot.state.load() == Listed)
            ::unlink(slot.path);
}

std::string temporaryFolder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}
