// Where an export's bytes go, opened before the database is read.
//
// "-" and every name of one of the process's own descriptors (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N) write into that descriptor as the shell opened
// it, so ">> log" appends instead of the log being replaced. Something that
// is not a regular file (a device, a FIFO) is written into. Anything else is
// an AtomicFile, renamed over the target only when complete. Opening a FIFO
// waits for its reader, and creating a file finds a wrong name, so both happen
// before the statement runs: nothing of the database is locked meanwhile, and
// no row is read for an output that cannot be written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AtomicFileSink;
class Sink;
class StreamFileSink;

class OutputTarget
{
public:
    // Throws OutputError with a message that names `path` and the system's
    // reason; so do the sink's writes and finish().
    explicit OutputTarget(const std::string &path);
    ~OutputTarget();
    OutputTarget(const OutputTarget &) = delete;
    OutputTarget &operator=(const OutputTarget &) = delete;

    const std::string &path() const { return m_path; }
    Sink &sink() { return *m_sink; }

    // The file among `databaseFiles` that this output would overwrite, or
    // empty. Files are compared by what they are (device and inode), and a
    // name that does not exist yet by its folder and its name, so a relative
    // name, a link or a bind mount of the folder cannot hide a clash.
    std::string clashingFile(const std::vector<std::string> &databaseFiles) const;

    // Commits the file or closes the stream; throws as the writes do. Without
    // it, a file target leaves any previous file as it was. `beforePlacing`
    // runs once every byte is written (for a file: on disk, before it takes
    // the target's place); when it throws, a file target is left as it was.
    void finish(const std::function<void()> &beforePlacing = nullptr);

private:
    std::string m_path;
    std::unique_ptr<Sink> m_sink;
    AtomicFileSink *m_file = nullptr;   // committed by finish()
    StreamFileSink *m_stream = nullptr; // closed by finish()
    int m_descriptor = -1;              // the process's own descriptor written into
};

// The descriptor `path` names when it leads into the process's own descriptor
// folder (/dev/stdout, /dev/fd/2, /proc/self/fd/7, /proc/PID/fd/7), else -1.
int ownDescriptorNamed(const std::string &path);
