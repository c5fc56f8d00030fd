// The buffered writer in front of a Sink.
#include "export/sink.h"

#include <charconv>

OutputBuffer::OutputBuffer(Sink &sink, std::size_t capacity) : m_sink(sink), m_buffer(capacity) {}

OutputBuffer::~OutputBuffer() = default;

void OutputBuffer::appendNumber(long long value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    append(std::string_view(digits, result.ptr - digits));
}

void OutputBuffer::flush()
{
    if (m_used == 0)
        return;
    // Emptied first: should the sink throw, the same bytes are not sent twice.
    std::size_t used = m_used;
    m_used = 0;
    const std::size_t capacity = m_buffer.size();
    if (m_sink.exchange(m_buffer, used)) {
        m_buffer.resize(capacity);
        return;
    }
    m_sink.write(m_buffer.data(), used);
}

void OutputBuffer::appendSlow(std::string_view text)
{
    while (!text.empty()) {
        if (m_used == m_buffer.size())
            flush();
        std::size_t room = std::min(m_buffer.size() - m_used, text.size());
        text.copy(m_buffer.data() + m_used, room);
        m_used += room;
        text.remove_prefix(room);
    }
}
