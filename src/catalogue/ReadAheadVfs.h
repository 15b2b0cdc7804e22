#pragma once

namespace quorvel {

// The name of SQLite's file layer that every catalogue connection opens
// through: the system's own, except that a database file is read in blocks
// of 64 KiB kept for the rest of the transaction instead of one page (1 KiB)
// per system call. A check or a read of every row reads each page once, in
// nearly the order the pages lie in the file. Registered on first use.
const char* ReadAheadVfsName();

} // namespace quorvel
