// The read-ahead VFS: a thin layer over the platform's VFS that only changes
// how the main database file is read.
//
// Why a block read ahead is never stale: it is kept only until the file's
// locks change (the start or end of a transaction in rollback-journal mode,
// of a read snapshot in WAL mode) or the connection writes to the file.
// Within a read transaction SQLite itself relies on the pages it reads from
// the database file staying as they are: in rollback-journal mode nobody may
// write while the shared lock is held, and in WAL mode a checkpoint only
// copies pages that such a reader takes from the log, not from the file.
#include "query/sqlite/readaheadvfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

constexpr int kBlockBytes = 128 * 1024;
// A read that starts at most this far past where the last one ended counts as
// reading on: a table's pages lie in order, with the occasional page of its
// b-tree's upper levels between them.
constexpr sqlite3_int64 kNearBytes = 64 * 1024;
// Reads on in a row before a block is read ahead, so that lookups here and
// there (an index probe, a join) never read more than they ask for.
constexpr int kReadsOnBeforeBlocks = 4;

sqlite3_vfs *g_platform = nullptr;

struct ReadAheadFile
{
    sqlite3_file base{}; // first, so that SQLite's pointer is also ours
    sqlite3_file *platform = nullptr;
    char *block = nullptr;
    sqlite3_int64 blockStart = 0;
    int blockLength = 0; // 0: no block held
    sqlite3_int64 lastEnd = 0;
    int readsOn = 0;
    sqlite3_int64 fileSize = -1; // -1: not known since the locks last changed

    void forget()
    {
        blockLength = 0;
        fileSize = -1;
    }

    bool holds(sqlite3_int64 offset, int amount) const
    {
        return blockLength > 0 && offset >= blockStart &&
               offset + amount <= blockStart + blockLength;
    }

    // Reads the block that starts at `offset`; false leaves none held.
    bool readBlock(sqlite3_int64 offset)
    {
        blockLength = 0;
        if (!block && !(block = static_cast<char *>(std::malloc(kBlockBytes))))
            return false;
        if (fileSize < 0 && platform->pMethods->xFileSize(platform, &fileSize) != SQLITE_OK) {
            fileSize = -1;
            return false;
        }
        const auto length =
            static_cast<int>(std::min<sqlite3_int64>(kBlockBytes, fileSize - offset));
        if (length <= 0 || platform->pMethods->xRead(platform, block, length, offset) != SQLITE_OK)
            return false;
        blockStart = offset;
        blockLength = length;
        return true;
    }
};

// SQLite frees the memory without a destructor call, and finds `base` at its start.
static_assert(std::is_standard_layout_v<ReadAheadFile> &&
              std::is_trivially_destructible_v<ReadAheadFile>);

ReadAheadFile *self(sqlite3_file *file)
{
    return reinterpret_cast<ReadAheadFile *>(file);
}

sqlite3_file *platformOf(sqlite3_file *file)
{
    return self(file)->platform;
}

int readFile(sqlite3_file *file, void *out, int amount, sqlite3_int64 offset)
{
    ReadAheadFile *f = self(file);
    const bool readingOn = offset >= f->lastEnd && offset - f->lastEnd <= kNearBytes;
    f->readsOn = readingOn ? f->readsOn + 1 : 0;
    f->lastEnd = offset + amount;
    if (f->holds(offset, amount) || (f->readsOn >= kReadsOnBeforeBlocks && amount <= kBlockBytes &&
                                     f->readBlock(offset) && f->holds(offset, amount))) {
        std::memcpy(out, f->block + (offset - f->blockStart), static_cast<std::size_t>(amount));
        return SQLITE_OK;
    }
    return f->platform->pMethods->xRead(f->platform, out, amount, offset);
}

// The other methods pass on to the platform's file; those that change what
// the file holds, or mark a transaction's bounds, drop the block first.
int closeFile(sqlite3_file *file)
{
    ReadAheadFile *f = self(file);
    std::free(f->block);
    f->block = nullptr;
    return f->platform->pMethods->xClose(f->platform);
}

int writeFile(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    self(file)->forget();
    return platformOf(file)->pMethods->xWrite(platformOf(file), data, amount, offset);
}

int truncateFile(sqlite3_file *file, sqlite3_int64 size)
{
    self(file)->forget();
    return platformOf(file)->pMethods->xTruncate(platformOf(file), size);
}

int syncFile(sqlite3_file *file, int flags)
{
    return platformOf(file)->pMethods->xSync(platformOf(file), flags);
}

int readFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return platformOf(file)->pMethods->xFileSize(platformOf(file), size);
}

int lockFile(sqlite3_file *file, int level)
{
    self(file)->forget();
    return platformOf(file)->pMethods->xLock(platformOf(file), level);
}

int unlockFile(sqlite3_file *file, int level)
{
    self(file)->forget();
    return platformOf(file)->pMethods->xUnlock(platformOf(file), level);
}

int checkReservedLock(sqlite3_file *file, int *reserved)
{
    return platformOf(file)->pMethods->xCheckReservedLock(platformOf(file), reserved);
}

int fileControl(sqlite3_file *file, int op, void *argument)
{
    self(file)->forget();
    return platformOf(file)->pMethods->xFileControl(platformOf(file), op, argument);
}

int sectorSize(sqlite3_file *file)
{
    return platformOf(file)->pMethods->xSectorSize(platformOf(file));
}

int deviceCharacteristics(sqlite3_file *file)
{
    return platformOf(file)->pMethods->xDeviceCharacteristics(platformOf(file));
}

int shmMap(sqlite3_file *file, int region, int size, int extend, void volatile **memory)
{
    return platformOf(file)->pMethods->xShmMap(platformOf(file), region, size, extend, memory);
}

int shmLock(sqlite3_file *file, int offset, int n, int flags)
{
    // A WAL read snapshot begins or ends.
    self(file)->forget();
    return platformOf(file)->pMethods->xShmLock(platformOf(file), offset, n, flags);
}

void shmBarrier(sqlite3_file *file)
{
    platformOf(file)->pMethods->xShmBarrier(platformOf(file));
}

int shmUnmap(sqlite3_file *file, int deleteFlag)
{
    self(file)->forget();
    return platformOf(file)->pMethods->xShmUnmap(platformOf(file), deleteFlag);
}

int fetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **page)
{
    return platformOf(file)->pMethods->xFetch(platformOf(file), offset, amount, page);
}

int unfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return platformOf(file)->pMethods->xUnfetch(platformOf(file), offset, page);
}

// One table per version of the platform file's methods, so that SQLite sees
// the same abilities (shared memory for WAL, memory mapping) as without us.
constexpr sqlite3_io_methods methodsOfVersion(int version)
{
    return {
        .iVersion = version,
        .xClose = closeFile,
        .xRead = readFile,
        .xWrite = writeFile,
        .xTruncate = truncateFile,
        .xSync = syncFile,
        .xFileSize = readFileSize,
        .xLock = lockFile,
        .xUnlock = unlockFile,
        .xCheckReservedLock = checkReservedLock,
        .xFileControl = fileControl,
        .xSectorSize = sectorSize,
        .xDeviceCharacteristics = deviceCharacteristics,
        .xShmMap = version >= 2 ? shmMap : nullptr,
        .xShmLock = version >= 2 ? shmLock : nullptr,
        .xShmBarrier = version >= 2 ? shmBarrier : nullptr,
        .xShmUnmap = version >= 2 ? shmUnmap : nullptr,
        .xFetch = version >= 3 ? fetch : nullptr,
        .xUnfetch = version >= 3 ? unfetch : nullptr,
    };
}

constexpr sqlite3_io_methods kMethods[] = {methodsOfVersion(1), methodsOfVersion(2),
                                           methodsOfVersion(3)};

int openFile(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    // Only the main database file is read in blocks; journals, logs and
    // temporary files are opened in our place and used as they are. So is a
    // file opened with "nolock=1": without the locks, nothing would tell
    // where one transaction ends and the next begins.
    if (!(flags & SQLITE_OPEN_MAIN_DB) || sqlite3_uri_boolean(name, "nolock", 0))
        return g_platform->xOpen(g_platform, name, file, flags, outFlags);

    auto *platform = reinterpret_cast<sqlite3_file *>(self(file) + 1);
    const int rc = g_platform->xOpen(g_platform, name, platform, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes a file that failed to open only if it has methods,
        // and ours are not set yet: the platform's file is closed here.
        if (platform->pMethods)
            platform->pMethods->xClose(platform);
        file->pMethods = nullptr;
        return rc;
    }
    // SQLite hands over raw memory: ours is made here, the platform's lies after it.
    auto *f = new (file) ReadAheadFile;
    f->platform = platform;
    const int version = std::clamp(platform->pMethods->iVersion, 1, 3);
    f->base.pMethods = &kMethods[version - 1];
    return SQLITE_OK;
}

int deleteFile(sqlite3_vfs *, const char *name, int syncDirectory)
{
    return g_platform->xDelete(g_platform, name, syncDirectory);
}

int accessFile(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return g_platform->xAccess(g_platform, name, flags, result);
}

int fullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_platform->xFullPathname(g_platform, name, size, out);
}

void *dlOpen(sqlite3_vfs *, const char *name)
{
    return g_platform->xDlOpen(g_platform, name);
}

void dlError(sqlite3_vfs *, int size, char *message)
{
    g_platform->xDlError(g_platform, size, message);
}

void (*dlSym(sqlite3_vfs *, void *library, const char *symbol))(void)
{
    return g_platform->xDlSym(g_platform, library, symbol);
}

void dlClose(sqlite3_vfs *, void *library)
{
    g_platform->xDlClose(g_platform, library);
}

int randomness(sqlite3_vfs *, int size, char *out)
{
    return g_platform->xRandomness(g_platform, size, out);
}

int sleepFor(sqlite3_vfs *, int microseconds)
{
    return g_platform->xSleep(g_platform, microseconds);
}

int currentTime(sqlite3_vfs *, double *now)
{
    return g_platform->xCurrentTime(g_platform, now);
}

int lastError(sqlite3_vfs *, int size, char *message)
{
    return g_platform->xGetLastError(g_platform, size, message);
}

int currentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return g_platform->xCurrentTimeInt64(g_platform, now);
}

} // namespace

const char *sqliteReadAheadVfs()
{
    // The platform file lies right after ours, aligned as SQLite aligns it.
    static_assert(sizeof(ReadAheadFile) % 8 == 0);
    static sqlite3_vfs *const registered = [] {
        g_platform = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs = {
            .iVersion = std::min(g_platform->iVersion, 2),
            .szOsFile = static_cast<int>(sizeof(ReadAheadFile)) + g_platform->szOsFile,
            .mxPathname = g_platform->mxPathname,
            .pNext = nullptr,
            .zName = "zarno-readahead",
            .pAppData = nullptr,
            .xOpen = openFile,
            .xDelete = deleteFile,
            .xAccess = accessFile,
            .xFullPathname = fullPathname,
            .xDlOpen = dlOpen,
            .xDlError = dlError,
            .xDlSym = dlSym,
            .xDlClose = dlClose,
            .xRandomness = randomness,
            .xSleep = sleepFor,
            .xCurrentTime = currentTime,
            .xGetLastError = lastError,
            .xCurrentTimeInt64 = currentTimeInt64,
            .xSetSystemCall = nullptr,
            .xGetSystemCall = nullptr,
            .xNextSystemCall = nullptr,
        };
        sqlite3_vfs_register(&vfs, 0);
        return &vfs;
    }();
    return registered->zName;
}
