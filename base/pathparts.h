// The two parts of a file's name that writing beside it needs: the folder
// that holds it and its own name. Text only: nothing is looked up.
#pragma once

#include <string>

// "dir/" for "dir/name", "/" for "/name", "" for a bare name.
std::string folderPrefix(const std::string &path);
// The folder as a name to open or stat: "dir/", "/", or "." for a bare name.
std::string folderOf(const std::string &path);
// "name" for "dir/name".
std::string nameOf(const std::string &path);
