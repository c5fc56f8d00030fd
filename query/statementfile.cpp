#include "query/statementfile.h"

#include "base/filedescriptor.h"

#include <QByteArrayView>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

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
    : std::runtime_error((path == kStandardInputName ? std::string("Cannot read standard input")
                                                     : "Cannot read file " + path) +
                         ": " + std::strerror(error)),
      m_path(path), m_error(error)
{
}

namespace {

StatementFile readStatementFrom(int fd, const std::string &name)
{
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        throw StatementFileError(name, EISDIR);
    std::string bytes;
    if (const int error = readToEnd(fd, bytes))
        throw StatementFileError(name, error);
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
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
