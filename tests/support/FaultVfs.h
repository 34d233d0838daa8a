#pragma once
#include <QByteArray>

// A SQLite VFS over the default one that makes the disk fail on purpose, for the disk-fault tests. It is
// registered once under its own name, never as the default; a connection goes through it with
// db::Connection::setVfs(FaultVfs::name()) before it opens.
//
// Every write and every sync of every file opened through it (the database, its journal, temporary files)
// is counted from 1 since the last arm() or reset(). An armed fault strikes:
//  - Write: the Nth write fails with SQLITE_IOERR_WRITE; the writes after it work again;
//  - Sync:  the Nth sync fails with SQLITE_IOERR_FSYNC; the syncs after it work again;
//  - Full:  the disk is full from the Nth write on: every write from then on that would make its file
//           longer fails with SQLITE_FULL, until disarm(); writes inside a file's present size still work,
//           as on a real full disk.
// Syncs do not reach the disk unless setRealSync(true): the tests need the order of the writes, not the
// disk's promise, and thousands of real syncs would only cost time.
namespace FaultVfs {

enum class Fault { None, Write, Sync, Full };

QByteArray name();
void arm(Fault fault, int n);
// No fault any more (the full disk has been cleared); the counters go on.
void disarm();
// Counters to 0 and disarmed.
void reset();
int writes();
int syncs();
// Whether the armed fault has struck since arm().
bool struck();
void setRealSync(bool on);

} // namespace FaultVfs
