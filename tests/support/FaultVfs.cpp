/*
 * Puts a thin layer between SQLite and its default VFS: calls are handed on to the default one,
 * while writes and syncs are counted and can be made to fail. Registration happens once, on the
 * first call of name(), arm() or reset(). From then on each file opened through the layer carries
 * the default VFS's own file inside it, and the file methods unwrap that before passing a call on.
 * The armed fault and the counters are one set for the whole process, shared by all such files and
 * connections, so a test should arm right before the step it wants to break.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace FaultVfs {
namespace {

const char* const kName = "crumbel-fault";

// The fault, its number n and the counters start afresh with arm(). realSync is a separate setting
// that neither arm() nor reset() touches.
struct State {
    Fault fault = Fault::None;
    int n = 0;
    int writes = 0;
    int syncs = 0;
    bool struck = false;
    bool realSync = false;
} g;

// Filled in by registered() before the VFS is registered, so the methods below can use it
// unchecked.
sqlite3_vfs* g_root = nullptr; // the default VFS underneath

sqlite3_vfs* root() {
    return g_root;
}

// Our file: the method table first, as SQLite wants it, then the default VFS's own file right behind.
struct File {
    // Must stay the first member: SQLite hands us a sqlite3_file*, and real() casts it back to
    // File*.
    sqlite3_file base;
    // Points into the same block of memory, which SQLite allocates and frees, so there is nothing
    // to delete here.
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
// The count goes up before the checks, so a failed write has its number too. With Fault::Write and
// n = 3, writes 1 and 2 pass, the 3rd returns an error without touching the file, and the 4th
// passes.
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    const int nth = ++g.writes;
    if (g.fault == Fault::Write && nth == g.n) {
        g.struck = true;
        return SQLITE_IOERR_WRITE;
    }
    if (g.fault == Fault::Full && nth >= g.n) {
        sqlite3_int64 size = 0;
        const int rc = real(f)->pMethods->xFileSize(real(f), &size);
        if (rc != SQLITE_OK)
            return rc;
        // For a file of 4096 bytes, 1024 bytes at offset 3072 end exactly at 4096 and are written.
        // The same bytes at offset 4096 would end at 5120 and are refused.
        if (offset + amount > size) {
            g.struck = true;
            return SQLITE_FULL;
        }
    }
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
// Counts every sync, including those that are then only answered with SQLITE_OK, so syncs() does
// not depend on realSync.
int xSync(sqlite3_file* f, int flags) {
    const int nth = ++g.syncs;
    if (g.fault == Fault::Sync && nth == g.n) {
        g.struck = true;
        return SQLITE_IOERR_FSYNC;
    }
    return g.realSync ? real(f)->pMethods->xSync(real(f), flags) : SQLITE_OK;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1: no shared memory and no memory mapping, so WAL cannot be used through it (the program keeps a
// rollback journal) and every page goes through xWrite.
const sqlite3_io_methods kMethods = {1,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    // The default VFS's file starts right after ours. There is room for it because registered()
    // adds both sizes into szOsFile.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // Zeroed so that pMethods reads as null if the default xOpen fails before setting it.
    std::memset(file->real, 0, size_t(root()->szOsFile));
    const int rc = root()->xOpen(root(), name, file->real, flags, outFlags);
    // SQLite calls xClose after a failed open too when pMethods is set, so ours is set exactly
    // when the real file has methods to close it with.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}
// Deletes are not counted, and syncDir goes through unchanged whatever realSync says.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return root()->xDelete(root(), name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return root()->xAccess(root(), name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return root()->xFullPathname(root(), name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return root()->xDlOpen(root(), name);
}
void xDlError(sqlite3_vfs*, int size, char* out) {
    root()->xDlError(root(), size, out);
}
void (*xDlSym(sqlite3_vfs*, void* lib, const char* sym))(void) {
    return root()->xDlSym(root(), lib, sym);
}
void xDlClose(sqlite3_vfs*, void* lib) {
    root()->xDlClose(root(), lib);
}
int xRandomness(sqlite3_vfs*, int size, char* out) {
    return root()->xRandomness(root(), size, out);
}
int xSleep(sqlite3_vfs*, int micro) {
    return root()->xSleep(root(), micro);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return root()->xCurrentTime(root(), out);
}
int xGetLastError(sqlite3_vfs*, int size, char* out) {
    return root()->xGetLastError ? root()->xGetLastError(root(), size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return root()->xCurrentTimeInt64(root(), out);
}

// The static initialiser runs once. If it throws, the next call tries again.
sqlite3_vfs* registered() {
    static sqlite3_vfs* vfs = [] {
        sqlite3_initialize();
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        // Version 2 is the first with xCurrentTimeInt64, which our table passes on.
        if (!base || base->iVersion < 2)
            throw std::runtime_error("no default SQLite VFS");
        g_root = base;
        // Static because SQLite keeps the pointer after registration, so it has to outlive this
        // function.
        static sqlite3_vfs v{};
        v.iVersion = 2;
        v.szOsFile = int(sizeof(File)) + base->szOsFile;
        v.mxPathname = base->mxPathname;
        v.zName = kName;
        v.pAppData = base;
        v.xOpen = xOpen;
        v.xDelete = xDelete;
        v.xAccess = xAccess;
        v.xFullPathname = xFullPathname;
        v.xDlOpen = xDlOpen;
        v.xDlError = xDlError;
        v.xDlSym = xDlSym;
        v.xDlClose = xDlClose;
        v.xRandomness = xRandomness;
        v.xSleep = xSleep;
        v.xCurrentTime = xCurrentTime;
        v.xGetLastError = xGetLastError;
        v.xCurrentTimeInt64 = xCurrentTimeInt64;
        // The 0 keeps the default VFS the default: only connections that ask for ours by name go
        // through it.
        if (sqlite3_vfs_register(&v, 0) != SQLITE_OK)
            throw std::runtime_error("the fault VFS could not be registered");
        return &v;
    }();
    return vfs;
}

} // namespace

QByteArray name() {
    return QByteArray(registered()->zName);
}

// Numbers count from this call, so arm(Fault::Write, 1) strikes the very next write, whichever
// file it goes to.
void arm(Fault fault, int n) {
    registered();
    g.fault = fault;
    g.n = n;
    g.writes = 0;
    g.syncs = 0;
    g.struck = false;
}

// Leaves the counters and struck() as they are, so a test can still read them after clearing the
// fault.
void disarm() {
    g.fault = Fault::None;
}

void reset() {
    arm(Fault::None, 0);
}

int writes() {
    return g.writes;
}

int syncs() {
    return g.syncs;
}

bool struck() {
    return g.struck;
}

void setRealSync(bool on) {
    g.realSync = on;
}

} // namespace FaultVfs
