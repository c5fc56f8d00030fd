// Where the program finds its own files. It runs either from its build
// folder, where the demo database is built beside the executables, or from an
// installed tree, with the executables in bin/ and the demo database in
// share/zarno/ under the same prefix. Both are found relative to the
// executable, so an install under any prefix works without rebuilding.
#pragma once

#include <filesystem>

struct ProgramFiles
{
    std::filesystem::path demoDatabase;
    // True unless the demo database lies beside the executable. An installed
    // program shares its bin/ folder with every other program, so nothing of
    // the user's (settings.ini) is ever written there.
    bool installed = false;
};

// The files of an executable that lives in `programDir`: the demo database
// beside it when there is one, otherwise the installed tree's, whether or not
// that exists, so that a failure to open it names the place it should be.
ProgramFiles programFilesFor(const std::filesystem::path &programDir);

// The files of the running executable.
ProgramFiles programFiles();
