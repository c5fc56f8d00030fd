// Finding the demo database relative to the executable.
#include "base/programfiles.h"

ProgramFiles programFilesFor(const std::filesystem::path &programDir)
{
    std::error_code error;
    const auto beside = programDir / "demo.sqlite";
    if (std::filesystem::is_regular_file(beside, error))
        return {beside, false};
    // ZARNO_DATA_FROM_BIN is the install's data folder relative to its bin
    // folder, "../share/zarno" with the usual layout.
    return {(programDir / ZARNO_DATA_FROM_BIN / "demo.sqlite").lexically_normal(), true};
}

ProgramFiles programFiles()
{
    // The executable's real place: a symlink in a PATH folder still finds
    // the tree the program was installed into.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return programFilesFor(error ? std::filesystem::current_path(error) : executable.parent_path());
}
