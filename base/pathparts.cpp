/*
 * Splits a path at its last slash, on text alone. folderOf turns an empty prefix into "." and
 * nameOf keeps what follows the prefix.
 */
#include "base/pathparts.h"

std::string folderPrefix(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folderOf(const std::string &path)
{
    const std::string prefix = folderPrefix(path);
    return prefix.empty() ? std::string(".") : prefix;
}

std::string nameOf(const std::string &path)
{
    return path.substr(folderPrefix(path).size());
}
