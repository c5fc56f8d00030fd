// File sinks: QSaveFile does the temporary-file-and-rename dance for us.
#include "export/filesink.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

AtomicFileSink::AtomicFileSink(const std::string &path)
    : m_path(path), m_file(std::make_unique<QSaveFile>(QString::fromStdString(path)))
{
    if (!m_file->open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot create file " + path + ": " +
                                 m_file->errorString().toStdString());
}

AtomicFileSink::~AtomicFileSink()
{
    if (m_file->isOpen())
        m_file->cancelWriting();
}

void AtomicFileSink::write(const char *data, std::size_t size)
{
    if (m_file->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        throw std::runtime_error("Cannot write to " + m_path + ": " +
                                 m_file->errorString().toStdString());
}

void AtomicFileSink::commit()
{
    if (!m_file->commit())
        throw std::runtime_error("Cannot write to " + m_path + ": " +
                                 m_file->errorString().toStdString());
}

void DescriptorSink::write(const char *data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("Cannot write the output: ") +
                                     std::strerror(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}
