// The compact form in which kept rows hold their cells: the row store, and
// the batches that the read-ahead thread hands over.
//
// A cell is a tag byte, then only the parts of the Cell that are set:
//   tag      its kind in the low four bits; 0x10 null, 0x20 a number follows,
//            0x40 a date follows, 0x80 bytes follow
//   number   eight bytes: the integer, the unsigned value or the real's bits,
//            whichever the kind uses
//   date     year, month, day, hour, minute, second as zigzag varints
//   bytes    their length as a varint, then the bytes
// A part left out reads back as zero or empty, so every cell comes back
// exactly as it went in, a null's kind and a time's words included, while a
// short text costs two bytes more than its characters and a number nine.
// The decoder trusts its input: it reads only what this encoder wrote.
#pragma once

#include "base/cell.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace cellcoding {

// A tag no cell has (its kind would be 15): where a reader meets it, the
// rows go on elsewhere.
inline constexpr unsigned char kContinuesElsewhere = 0xFF;

inline constexpr unsigned char kNull = 0x10;
inline constexpr unsigned char kHasNumber = 0x20;
inline constexpr unsigned char kHasDate = 0x40;
inline constexpr unsigned char kHasBytes = 0x80;
inline constexpr unsigned char kKindBits = 0x0F;

// The most a cell takes besides its bytes: a tag, a number, six date parts
// and a length.
inline constexpr std::size_t kMaxHeader = 1 + 8 + 6 * 5 + 10;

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
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

inline char *putPart(char *out, int part)
{
    const auto value = static_cast<std::int64_t>(part);
    return putVarint(out, (static_cast<std::uint64_t>(value) << 1) ^
                              static_cast<std::uint64_t>(value >> 63));
}

inline int takePart(const char *&at)
{
    const std::uint64_t value = takeVarint(at);
    return static_cast<int>(static_cast<std::int64_t>(value >> 1) ^
                            -static_cast<std::int64_t>(value & 1));
}

inline bool hasDate(const DateTimeParts &w)
{
    return (w.year | w.month | w.day | w.hour | w.minute | w.second) != 0;
}

// Appends `cell` to `out`.
inline void encode(std::string &out, const Cell &cell)
{
    char header[kMaxHeader];
    char *at = header + 1;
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
        const DateTimeParts &w = cell.when;
        for (int part : {w.year, w.month, w.day, w.hour, w.minute, w.second})
            at = putPart(at, part);
    }
    if (!cell.bytes.empty()) {
        tag |= kHasBytes;
        at = putVarint(at, cell.bytes.size());
    }
    header[0] = static_cast<char>(tag);
    out.append(header, static_cast<std::size_t>(at - header));
    out.append(cell.bytes);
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
    if (tag & kHasDate) {
        DateTimeParts &w = cell.when;
        for (int *part : {&w.year, &w.month, &w.day, &w.hour, &w.minute, &w.second})
            *part = takePart(at);
    }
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
    if (tag & kHasDate)
        for (int i = 0; i < 6; ++i)
            takeVarint(at);
    if (tag & kHasBytes) {
        const auto size = static_cast<std::size_t>(takeVarint(at));
        at += size;
    }
    return at;
}

} // namespace cellcoding
