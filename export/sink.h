// Where written bytes go, and the one buffered writer in front of it.
//
// Writers append to an OutputBuffer; it hands the bytes to its Sink in large
// blocks. A Sink reports a failed write by throwing std::runtime_error with a
// message for the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class Sink
{
public:
    virtual ~Sink() = default;
    virtual void write(const char *data, std::size_t size) = 0;
};

// Collects everything in memory; for tests and small results.
class StringSink : public Sink
{
public:
    void write(const char *data, std::size_t size) override { m_text.append(data, size); }
    const std::string &text() const { return m_text; }

private:
    std::string m_text;
};

class OutputBuffer
{
public:
    explicit OutputBuffer(Sink &sink, std::size_t capacity = 1 << 16);
    ~OutputBuffer(); // does not flush: a failed export must not write more

    void put(char c)
    {
        if (m_used == m_buffer.size())
            flush();
        m_buffer[m_used++] = c;
    }
    void append(std::string_view text)
    {
        if (text.size() > m_buffer.size() - m_used)
            return appendSlow(text);
        text.copy(m_buffer.data() + m_used, text.size());
        m_used += text.size();
    }
    void appendNumber(long long value);
    void flush();

private:
    void appendSlow(std::string_view text);

    Sink &m_sink;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};
