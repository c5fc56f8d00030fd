// The compact form in which kept rows hold their cells: the row store, and
// the batches that the read-ahead thread hands over.
//
// A cell is a tag byte, then only the parts of the Cell that are set:
//   tag      its kind in the low four bits; 0x10 null, 0x20 a number follows,
//            0x40 a date follows, 0x80 bytes follow
//   number   eight bytes: the integer, the unsigned value or the real's bits,
//            whichever the kind uses
//   date     a byte 0, the year in four bytes and the other five parts in
//            one byte each; or, for parts outside 0..255, a byte 1 and six
//            four-byte parts
//   bytes    their length as a varint, then the bytes
// A part left out reads back as zero or empty, so every cell comes back
// exactly as it went in, a null's kind and a time's words included, while a
// short text costs two bytes more than its characters and a number nine.
// The decoder trusts its input: it reads only what this encoder wrote.
#pragma once

#include "base/cell.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace cellcoding {

// A tag no cell has (its kind would be 15): where a reader meets it, the
// rows go on elsewhere.
inline constexpr unsigned char kContinuesElsewhere = 0xFF;

inline constexpr unsigned char kNull = 0x10;
inline constexpr unsigned char kHasNumber = 0x20;
inline constexpr unsigned char kHasDate = 0x40;
inline constexpr unsigned char kHasBytes = 0x80;
inline constexpr unsigned char kKindBits = 0x0F;

// The most a cell takes besides its bytes: a tag, a number, a wide date and
// a length.
inline constexpr std::size_t kMaxHeader = 1 + 8 + 1 + 7 * 4 + 10;

inline std::uint64_t numberOf(const Cell &cell)
{
    switch (cell.kind) {
    case FieldKind::Unsigned:
        return cell.unsignedValue;
    case FieldKind::Float:
    case FieldKind::Money:
        return std::bit_cast<std::uint64_t>(cell.real);
    default:
        return static_cast<std::uint64_t>(cell.integer);
    }
}

inline void setNumber(Cell &cell, std::uint64_t number)
{
    switch (cell.kind) {
    case FieldKind::Unsigned:
        cell.unsignedValue = number;
        break;
    case FieldKind::Float:
    case FieldKind::Money:
        cell.real = std::bit_cast<double>(number);
        break;
    default:
        cell.integer = static_cast<std::int64_t>(number);
    }
}

inline char *putVarint(char *out, std::uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

inline std::uint64_t takeVarint(const char *&at)
{
    // Most lengths and date parts take one byte.
    if (!(static_cast<unsigned char>(*at) & 0x80))
        return static_cast<unsigned char>(*at++);
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// The first byte says whether the parts after the year take one byte each
// (bit 0 clear) or four, and whether a fraction of a second follows (bit 1).
inline char *putDate(char *out, const DateTimeParts &w)
{
    const bool compact = ((w.month | w.day | w.hour | w.minute | w.second) & ~0xFF) == 0;
    *out++ = static_cast<char>((compact ? 0 : 1) | (w.microsecond ? 2 : 0));
    std::memcpy(out, &w.year, 4);
    out += 4;
    for (int part : {w.month, w.day, w.hour, w.minute, w.second}) {
        if (compact) {
            *out++ = static_cast<char>(part);
        } else {
            std::memcpy(out, &part, 4);
            out += 4;
        }
    }
    if (w.microsecond) {
        std::memcpy(out, &w.microsecond, 4);
        out += 4;
    }
    return out;
}

inline const char *takeDate(const char *at, DateTimeParts &w)
{
    const auto layout = static_cast<unsigned char>(*at++);
    const bool compact = (layout & 1) == 0;
    std::memcpy(&w.year, at, 4);
    at += 4;
    for (int *part : {&w.month, &w.day, &w.hour, &w.minute, &w.second}) {
        if (compact) {
            *part = static_cast<unsigned char>(*at++);
        } else {
            std::memcpy(part, at, 4);
            at += 4;
        }
    }
    if (layout & 2) {
        std::memcpy(&w.microsecond, at, 4);
        at += 4;
    }
    return at;
}

inline bool hasDate(const DateTimeParts &w)
{
    return (w.year | w.month | w.day | w.hour | w.minute | w.second | w.microsecond) != 0;
}

// Encoded cells, one after another. Cells are written straight into its
// memory, with one check of its room a cell: a string's append costs a call
// a part, which a row of many small cells feels.
class Buffer
{
public:
    const char *data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }

    // Room for `bytes` more; returns where they go. Bytes written there count
    // once commit() is given their end.
    char *reserve(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes)
            grow(bytes);
        return m_data.get() + m_size;
    }
    void commit(const char *end) { m_size = static_cast<std::size_t>(end - m_data.get()); }

private:
    void grow(std::size_t bytes)
    {
        const std::size_t capacity = std::max(m_capacity * 2, m_size + bytes + 4096);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Appends `cell` to `out`.
inline void encode(Buffer &out, const Cell &cell)
{
    char *const start = out.reserve(kMaxHeader + cell.bytes.size());
    char *at = start + 1;
    unsigned char tag = static_cast<unsigned char>(cell.kind);
    if (cell.isNull)
        tag |= kNull;
    if (const std::uint64_t number = numberOf(cell)) {
        tag |= kHasNumber;
        std::memcpy(at, &number, sizeof number);
        at += sizeof number;
    }
    if (hasDate(cell.when)) {
        tag |= kHasDate;
        at = putDate(at, cell.when);
    }
    if (!cell.bytes.empty()) {
        tag |= kHasBytes;
        at = putVarint(at, cell.bytes.size());
        std::memcpy(at, cell.bytes.data(), cell.bytes.size());
        at += cell.bytes.size();
    }
    *start = static_cast<char>(tag);
    out.commit(at);
}

// Reads the cell at `at` into `cell`; returns where the next one starts.
// The cell's bytes point into the encoded data.
inline const char *decode(const char *at, Cell &cell)
{
    const auto tag = static_cast<unsigned char>(*at++);
    cell = Cell();
    cell.kind = static_cast<FieldKind>(tag & kKindBits);
    cell.isNull = (tag & kNull) != 0;
    if (tag & kHasNumber) {
        std::uint64_t number;
        std::memcpy(&number, at, sizeof number);
        at += sizeof number;
        setNumber(cell, number);
    }
    if (tag & kHasDate)
        at = takeDate(at, cell.when);
    if (tag & kHasBytes) {
        const auto size = static_cast<std::size_t>(takeVarint(at));
        cell.bytes = std::string_view(at, size);
        at += size;
    }
    return at;
}

// Returns where the cell after the one at `at` starts.
inline const char *skip(const char *at)
{
    const auto tag = static_cast<unsigned char>(*at++);
    if (tag & kHasNumber)
        at += 8;
    if (tag & kHasDate) {
        const auto layout = static_cast<unsigned char>(*at);
        at += ((layout & 1) ? 1 + 6 * 4 : 1 + 4 + 5) + ((layout & 2) ? 4 : 0);
    }
    if (tag & kHasBytes) {
        const auto size = static_cast<std::size_t>(takeVarint(at));
        at += size;
    }
    return at;
}

} // namespace cellcoding
