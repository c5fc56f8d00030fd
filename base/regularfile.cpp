/*
 * Uses stat, which follows links. An empty path or a failed stat counts as no regular file.
 */
#include "base/regularfile.h"

#include <string>
#include <sys/stat.h>

bool isRegularFile(std::string_view path)
{
    struct stat info;
    return !path.empty() && ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
