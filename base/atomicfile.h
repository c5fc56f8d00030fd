// Replacing a file so that it is either the old one or the whole new one.
//
// The bytes go into a temporary file beside the target; commit() flushes
// them to the disk and renames the temporary file over the target. Where the
// file system allows, the temporary file has no name until commit() links it
// in, so a process killed halfway leaves nothing behind; elsewhere it is
// named after the target and listed for removal on a signal (see
// temporaryfiles.h). Every write, the flush and the close are checked here,
// one system call at a time, because a buffered layer can lose the error of
// its last write (a full disk then reads as success and the old file is
// gone). The settings file, SQL files and exports all go through this one
// class.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

struct stat;

// A failure to write a file: what() is "PREFIX PATH: reason", reason() the
// system's own words ("No space left on device").
class FileWriteError : public std::runtime_error
{
public:
    FileWriteError(const std::string &what, std::string reason)
        : std::runtime_error(what), m_reason(std::move(reason))
    {
    }
    const std::string &reason() const { return m_reason; }

private:
    std::string m_reason;
};

class AtomicFile
{
public:
    // Creates the temporary file beside `path` (beside the file a symbolic
    // link points to, so the link stays; a link to a file that does not exist
    // yet creates that file, as a shell's ">" does). Refuses what ">" would
    // refuse, before anything is written: a folder or a name ending in "/"
    // ("Is a directory"), a file the user may not write ("Permission
    // denied"), a name too long for its file system, a loop of links, another
    // user's link in a sticky world-writable folder (see followLinks). Throws
    // FileWriteError "Cannot create file PATH: reason" or "Cannot write to
    // PATH: reason".
    explicit AtomicFile(const std::string &path);
    // Without commit(), removes the temporary file; the target is untouched.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Throws FileWriteError "Cannot write to PATH: reason".
    void write(const char *data, std::size_t size);
    // Flushes, closes and renames over the target; throws as write() does.
    // A replaced file keeps its mode, and its owner and group where the user
    // may give them. `beforePlacing`, when given, runs once the bytes are
    // safely on disk, just before the rename: whatever must happen only for
    // a whole file (a database's commit) happens there, and when it throws,
    // the file is not placed and the target stays as it was.
    void commit(const std::function<void()> &beforePlacing = nullptr);

    const std::string &path() const { return m_path; }
    // The file that commit() replaces: the path with links followed.
    const std::string &target() const { return m_target; }

private:
    [[noreturn]] void fail(int error) const;
    void createNamed();
    void keepOwnerAndMode(const struct stat *old);
    // Gives the unnamed temporary file a name beside the target.
    void linkUnnamed();

    std::string m_path;      // as the caller named it, for messages
    std::string m_target;    // the file that is replaced (links resolved)
    std::string m_temporary; // the temporary file's name; empty while unnamed
    int m_fd = -1;
    int m_listed = -1; // the temporary file's slot in the signal handler's list
    // Bytes written so far, and how many of them the disk was asked to take
    // already (see write()).
    unsigned long long m_written = 0, m_writtenBehind = 0;
};

// Replaces the file at `path` with `bytes` through an AtomicFile.
void writeFileAtomically(const std::string &path, const std::string &bytes);

// The file that writing to `path` reaches: symbolic links in the last part of
// the name are followed, also to a file that does not exist yet. With
// `stopAt`, the walk ends early at the first name it accepts. Throws
// FileWriteError "Cannot write to PATH: reason" for a loop of links or a name
// the system cannot look up, and "Cannot create file PATH: Permission denied"
// for a link the kernel's protected_symlinks rule would not follow: one in a
// sticky world-writable folder that is neither the user's nor the folder
// owner's.
std::string followLinks(const std::string &path,
                        const std::function<bool(const std::string &)> &stopAt = {});
