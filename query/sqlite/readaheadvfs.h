// Reading a database file front to back in large blocks.
//
// SQLite reads its file one page (4 KB) at a time. A scan of a large table
// thus makes one system call per page, and on a virtual machine a call costs
// far more than the copy it makes: counting a table of a million rows spent
// about 70% of its time in those calls. This VFS wraps
// the platform's own and, once a connection reads a file's pages in order,
// reads the next block of them in one call and hands the pages out from
// there. Reads out of order go straight to the file as before.
#pragma once

// The name to open a database with (sqlite3_open_v2's last argument). The
// VFS is registered on the first call; it is never the default one.
const char *sqliteReadAheadVfs();
