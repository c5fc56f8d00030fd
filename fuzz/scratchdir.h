// A folder for a fuzzer's files: its own, in memory when possible (every
// save is flushed to the disk, which would slow each run), removed at exit.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

// The whole contents of `path`, or nothing when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ScratchDir
{
    explicit ScratchDir(const char *name)
        : path(QStringLiteral("%1/%2-%3")
                   .arg(QFile::exists("/dev/shm") ? "/dev/shm" : "/tmp", name)
                   .arg(::getpid()))
    {
        if (!QDir().mkpath(path))
            std::abort();
    }
    ~ScratchDir() { QDir(path).removeRecursively(); }
    QString path;
};
