// Where temporary files go, and the ones a signal must not leave behind.
//
// An export interrupted by Ctrl+C, a hang-up or kill leaves its temporary file
// beside the target unless something removes it. Where the file system gives
// unnamed temporary files there is nothing to remove but for the instant
// between naming and renaming it; elsewhere the file has a name all along.
// AtomicFile lists each such name here while it exists, and a signal handler
// calls removeTemporaryFiles(), which only makes async-signal-safe calls.
#pragma once

#include <string>

// Lists `path`; returns the slot to pass to forgetTemporaryFile(), or -1 when
// the list is full or the name too long (the file is then only removed by
// its owner, as before).
int listTemporaryFile(const char *path);
void forgetTemporaryFile(int slot);

// Unlinks every listed file. Async-signal-safe.
void removeTemporaryFiles();

// Where the program keeps files that no one else sees: $TMPDIR, or /tmp.
std::string temporaryFolder();
