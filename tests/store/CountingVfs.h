#pragma once
// A test VFS that wraps SQLite's default one and counts the xSync calls made
// on the files it opens (the file system's view of when a write is durable)
// and the writes to each kind of file (the database, its log, statement
// journals, temporary files).
// install() registers it as the default VFS of the process (connections
// opened afterwards use it); everything else is passed through unchanged.
#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace countingvfs {

inline std::atomic<long>& syncs() {
    static std::atomic<long> count{0};
    return count;
}

// The kinds of file whose writes are counted.
enum Kind { kDatabase, kLog, kStatementJournal, kTemporary, kOther, kKinds };

struct Writes {
    std::atomic<long> calls{0};
    std::atomic<long long> bytes{0};
};
inline Writes& writes(Kind kind) {
    static Writes counts[kKinds];
    return counts[kind];
}

namespace detail {

struct File {
    sqlite3_file base;   // methods of the wrapper
    sqlite3_file* real;  // the default VFS's file, right behind this struct
    Kind kind;
};

inline Kind kindOf(int flags) {
    if (flags & SQLITE_OPEN_MAIN_DB) return kDatabase;
    if (flags & SQLITE_OPEN_WAL) return kLog;
    if (flags & SQLITE_OPEN_SUBJOURNAL) return kStatementJournal;
    if (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB)) return kTemporary;
    return kOther;
}

inline sqlite3_vfs*& realVfs() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
}

inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

inline int xClose(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
inline int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
inline int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    Writes& w = writes(reinterpret_cast<File*>(f)->kind);
    w.calls.fetch_add(1);
    w.bytes.fetch_add(n);
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
inline int xSync(sqlite3_file* f, int flags) {
    syncs().fetch_add(1);
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
inline int xLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
inline int xUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
inline int xCheckReservedLock(sqlite3_file* f, int* o) { return real(f)->pMethods->xCheckReservedLock(real(f), o); }
inline int xFileControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
inline int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int xShmMap(sqlite3_file* f, int p, int s, int e, void volatile** o) {
    return real(f)->pMethods->xShmMap(real(f), p, s, e, o);
}
inline int xShmLock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
inline void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int xShmUnmap(sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
inline int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
inline int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

inline const sqlite3_io_methods* methods() {
    static const sqlite3_io_methods m = {3,        xClose,       xRead,   xWrite,    xTruncate,   xSync,
                                         xFileSize, xLock,       xUnlock, xCheckReservedLock, xFileControl,
                                         xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
                                         xShmUnmap, xFetch,      xUnfetch};
    return &m;
}

inline int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    file->kind = kindOf(flags);
    const int rc = realVfs()->xOpen(realVfs(), name, file->real, flags, outFlags);
    if (file->real->pMethods != nullptr) file->base.pMethods = methods();
    return rc;
}

}  // namespace detail

// Registers the counting VFS as the process's default (once).
inline void install() {
    static sqlite3_vfs vfs = [] {
        sqlite3_initialize();
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        detail::realVfs() = base;
        sqlite3_vfs v = *base;  // every other method is the default VFS's own
        v.zName = "counting";
        v.szOsFile = static_cast<int>(sizeof(detail::File)) + base->szOsFile;
        v.pNext = nullptr;
        v.xOpen = detail::xOpen;
        return v;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    (void)registered;
}

}  // namespace countingvfs
