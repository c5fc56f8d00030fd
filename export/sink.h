// Where written bytes go, and the one buffered writer in front of it.
//
// Writers append to an OutputBuffer; it hands the bytes to its Sink in large
// blocks. A Sink reports a failed write by throwing std::runtime_error with a
// message for the user.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class Sink
{
public:
    virtual ~Sink() = default;
    virtual void write(const char *data, std::size_t size) = 0;
    // Takes the first `size` bytes of `block` without copying them and
    // leaves another block in its place (of any size; the caller sizes it).
    // Returns false when this sink does not take blocks; then the caller
    // writes them.
    virtual bool exchange(std::vector<char> &block, std::size_t size)
    {
        (void)block;
        (void)size;
        return false;
    }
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
        copy(m_buffer.data() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    void appendNumber(long long value);
    // Room for `size` more bytes, at most the buffer's capacity; returns where
    // they go. Bytes written there count once commit() is given their end.
    // A value of a few dozen bytes is written in place this way, with one
    // check of the room instead of one a piece.
    char *reserve(std::size_t size)
    {
        if (m_buffer.size() - m_used < size)
            flush();
        return m_buffer.data() + m_used;
    }
    void commit(const char *end) { m_used = static_cast<std::size_t>(end - m_buffer.data()); }
    std::size_t capacity() const { return m_buffer.size(); }
    void flush();

private:
    void appendSlow(std::string_view text);

    // Most pieces of a record line are a few bytes long; copying them with
    // two overlapping fixed-size moves beats a call into memcpy.
    static void copy(char *to, const char *from, std::size_t size)
    {
        if (size >= 8 && size <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4 && size < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else if (size > 16) {
            std::memcpy(to, from, size);
        } else {
            for (std::size_t i = 0; i < size; ++i)
                to[i] = from[i];
        }
    }

    Sink &m_sink;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};
