// A SQLite VFS for tests that passes everything to the default one and can make
// single kinds of call fail: writes (a full disk), or opening for writing (a
// read-only file). Registered under kFaultVfsName; HistoryEnvironment::vfs names it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace qinghe::testing {

inline constexpr const char* kFaultVfsName = "qinghe-faults";

struct FaultPlan {
    // Result code of every write and truncation while non-zero (SQLITE_FULL: a full disk).
    std::atomic<int> writeError{0};
    // Files are opened read-only whatever the caller asks for.
    std::atomic<bool> readOnly{false};
};

inline FaultPlan& Faults() {
    static FaultPlan plan;
    return plan;
}

namespace fault_vfs {

struct File {
    sqlite3_file base;
    sqlite3_file* real;  // follows this struct in the same allocation
};

inline sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

inline int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
inline int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    return Real(f)->pMethods->xRead(Real(f), p, n, off);
}
inline int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    if (const int error = Faults().writeError.load())
        return error;
    return Real(f)->pMethods->xWrite(Real(f), p, n, off);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int error = Faults().writeError.load())
        return error;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
inline int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
inline int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
inline int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
inline int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
inline int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
inline int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
inline int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
inline int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
inline int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
inline int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
inline void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
inline int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
inline int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) {
    *p = nullptr;  // no memory mapping: every read goes through Read
    (void)f, (void)off, (void)n;
    return SQLITE_OK;
}
inline int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

inline const sqlite3_io_methods kMethods = {3,
                                            Close,
                                            Read,
                                            Write,
                                            Truncate,
                                            Sync,
                                            FileSize,
                                            Lock,
                                            Unlock,
                                            CheckReservedLock,
                                            FileControl,
                                            SectorSize,
                                            DeviceCharacteristics,
                                            ShmMap,
                                            ShmLock,
                                            ShmBarrier,
                                            ShmUnmap,
                                            Fetch,
                                            Unfetch};

inline sqlite3_vfs*& Default() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
}

inline int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    if (Faults().readOnly.load()) {
        flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        flags |= SQLITE_OPEN_READONLY;
    }
    const int rc = Default()->xOpen(Default(), name, file->real, flags, outFlags);
    if (rc == SQLITE_OK && file->real->pMethods != nullptr)
        file->base.pMethods = &kMethods;
    return rc;
}

}  // namespace fault_vfs

// Registers the VFS once (not as the default); later calls do nothing.
inline void RegisterFaultVfs() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        fault_vfs::Default() = real;
        sqlite3_vfs v = *real;
        v.szOsFile = static_cast<int>(sizeof(fault_vfs::File)) + real->szOsFile;
        v.zName = kFaultVfsName;
        v.pNext = nullptr;
        v.xOpen = fault_vfs::Open;
        return v;
    }();
    if (sqlite3_vfs_find(kFaultVfsName) == nullptr)
        sqlite3_vfs_register(&vfs, 0);
}

}  // namespace qinghe::testing
