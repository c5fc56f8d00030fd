#include "query/statementfile.h"

#include "base/filedescriptor.h"

#include <QByteArrayView>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string fromLatin1(const std::string &bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xc0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return text;
}

// Lone CR, lone LF and CR LF each count as one line end.
void toLineFeeds(std::string &text)
{
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
                ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
}

} // namespace

StatementFileError::StatementFileError(const std::string &path, int error)
    : StatementFileError(path, std::string(std::strerror(error)))
{
}

StatementFileError::StatementFileError(const std::string &path, const std::string &reason)
    : std::runtime_error((path == kStandardInputName ? std::string("Cannot read standard input")
                                                     : "Cannot read file " + path) +
                         ": " + reason),
      m_path(path), m_reason(reason)
{
}

namespace {

// Reads `fd` to its end into `bytes`, keeping what comes before the first NUL
// byte: what follows is only counted, so that a device of zeros costs no
// memory. Returns 0, the errno of the read that failed, or EFBIG once more
// than kStatementFileLimit bytes came (the rest is left unread).
int readUpToNul(int fd, std::string &bytes)
{
    std::size_t total = 0;
    bool cut = false;
    const int error = readBlocks(fd, [&](std::string_view piece) {
        total += piece.size();
        if (total > kStatementFileLimit)
            return false;
        if (!cut) {
            const std::size_t nul = piece.find('\0');
            bytes.append(piece.substr(0, nul));
            cut = nul != piece.npos;
        }
        return true;
    });
    return total > kStatementFileLimit ? EFBIG : error;
}

StatementFile readStatementFrom(int fd, const std::string &name)
{
    static const std::string kTooLarge = "the statement file is larger than 256 MiB";
    static_assert(kStatementFileLimit == 256 << 20, "the message names the limit");
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (known && S_ISDIR(info.st_mode))
        throw StatementFileError(name, EISDIR);
    // A file that says its size is refused unread; a device or a pipe when
    // it goes past the limit.
    if (known && S_ISREG(info.st_mode) && std::uintmax_t(info.st_size) > kStatementFileLimit)
        throw StatementFileError(name, kTooLarge);
    std::string bytes;
    if (const int error = readUpToNul(fd, bytes))
        throw error == EFBIG ? StatementFileError(name, kTooLarge)
                             : StatementFileError(name, error);
    StatementFile result;
    // Checked as a whole: a decoder that reads in pieces waits for the rest of
    // a sequence cut off at the end and silently drops it.
    result.latin1 = !QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
    result.text = result.latin1 ? fromLatin1(bytes) : std::move(bytes);
    toLineFeeds(result.text);
    return result;
}

} // namespace

StatementFile readStatementFile(const std::string &path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw StatementFileError(path, errno);
    return readStatementFrom(file.get(), path);
}

StatementFile readStatementInput(int fd)
{
    return readStatementFrom(fd, kStandardInputName);
}
