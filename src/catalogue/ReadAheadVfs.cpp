#include "catalogue/ReadAheadVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

// SQLite has no read-ahead of its own and SQLCipher turns its memory mapping
// off, so this small file layer is written here; it only forwards, but reads.
namespace quorvel {

namespace {

constexpr char kName[] = "quorvel-readahead";
constexpr int kBlockBytes = 64 * 1024;

// Our part of an open file; the system layer's own file follows it in the
// same allocation (szOsFile covers both).
struct ReadAheadFile {
    sqlite3_file base;
    sqlite3_file* real;
    // A block of the database file read at blockStart, blockBytes long (0:
    // none). Within one transaction no other connection writes the pages it
    // can read (SQLite's own memory mapping counts on that too), so the block
    // lives until the next lock or shared-memory lock step, or until this
    // connection writes or truncates the file.
    char* block;
    sqlite3_int64 blockStart;
    int blockBytes;
};

sqlite3_vfs* g_system = nullptr;

ReadAheadFile* Ours(sqlite3_file* file) {
    return reinterpret_cast<ReadAheadFile*>(file);
}

void Forget(ReadAheadFile* file) {
    file->blockBytes = 0;
}

int Close(sqlite3_file* file) {
    ReadAheadFile* ours = Ours(file);
    const int rc = ours->real->pMethods->xClose(ours->real);
    sqlite3_free(ours->block);
    ours->block = nullptr;
    return rc;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    ReadAheadFile* ours = Ours(file);
    if (!ours->block || amount <= 0 || amount > kBlockBytes)
        return ours->real->pMethods->xRead(ours->real, out, amount, offset);
    const auto inBlock = [&] {
        return ours->blockBytes > 0 && offset >= ours->blockStart &&
               offset + amount <= ours->blockStart + ours->blockBytes;
    };
    if (!inBlock()) {
        const sqlite3_int64 start = offset - offset % kBlockBytes;
        if (offset + amount > start + kBlockBytes)
            return ours->real->pMethods->xRead(ours->real, out, amount, offset);
        // The system layer fills what lies past the end with zeros and says
        // so; a block is kept only when it was read whole, else the page is
        // read on its own as before.
        Forget(ours);
        if (ours->real->pMethods->xRead(ours->real, ours->block, kBlockBytes, start) != SQLITE_OK)
            return ours->real->pMethods->xRead(ours->real, out, amount, offset);
        ours->blockStart = start;
        ours->blockBytes = kBlockBytes;
    }
    std::memcpy(out, ours->block + (offset - ours->blockStart), std::size_t(amount));
    return SQLITE_OK;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    Forget(Ours(file));
    return Ours(file)->real->pMethods->xWrite(Ours(file)->real, data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    Forget(Ours(file));
    return Ours(file)->real->pMethods->xTruncate(Ours(file)->real, size);
}

int Sync(sqlite3_file* file, int flags) {
    return Ours(file)->real->pMethods->xSync(Ours(file)->real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Ours(file)->real->pMethods->xFileSize(Ours(file)->real, size);
}

int Lock(sqlite3_file* file, int level) {
    Forget(Ours(file));
    return Ours(file)->real->pMethods->xLock(Ours(file)->real, level);
}

int Unlock(sqlite3_file* file, int level) {
    Forget(Ours(file));
    return Ours(file)->real->pMethods->xUnlock(Ours(file)->real, level);
}

int CheckReservedLock(sqlite3_file* file, int* reserved) {
    return Ours(file)->real->pMethods->xCheckReservedLock(Ours(file)->real, reserved);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    return Ours(file)->real->pMethods->xFileControl(Ours(file)->real, op, arg);
}

int SectorSize(sqlite3_file* file) {
    return Ours(file)->real->pMethods->xSectorSize(Ours(file)->real);
}

int DeviceCharacteristics(sqlite3_file* file) {
    return Ours(file)->real->pMethods->xDeviceCharacteristics(Ours(file)->real);
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return Ours(file)->real->pMethods->xShmMap(Ours(file)->real, region, size, extend, memory);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    Forget(Ours(file));
    return Ours(file)->real->pMethods->xShmLock(Ours(file)->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) {
    Ours(file)->real->pMethods->xShmBarrier(Ours(file)->real);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    Forget(Ours(file));
    return Ours(file)->real->pMethods->xShmUnmap(Ours(file)->real, deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    return Ours(file)->real->pMethods->xFetch(Ours(file)->real, offset, amount, pages);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Ours(file)->real->pMethods->xUnfetch(Ours(file)->real, offset, page);
}

// By the version of the system layer's methods: SQLite asks only for what
// the version has.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
    return {version,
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
}
const sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2),
                                       MethodsOfVersion(3)};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    ReadAheadFile* ours = Ours(file);
    ours->base.pMethods = nullptr;
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    ours->block = nullptr;
    ours->blockStart = 0;
    ours->blockBytes = 0;
    const int rc = g_system->xOpen(g_system, name, ours->real, flags, outFlags);
    if (rc != SQLITE_OK || !ours->real->pMethods)
        return rc;
    // The journals and the log are read as they are written.
    if (flags & SQLITE_OPEN_MAIN_DB)
        ours->block = static_cast<char*>(sqlite3_malloc(kBlockBytes));
    const int version = ours->real->pMethods->iVersion;
    ours->base.pMethods = &kMethods[version < 1 ? 0 : version > 3 ? 2 : version - 1];
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_system->xDelete(g_system, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
    return g_system->xAccess(g_system, name, flags, result);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_system->xFullPathname(g_system, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return g_system->xDlOpen(g_system, name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
    g_system->xDlError(g_system, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_system->xDlSym(g_system, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    g_system->xDlClose(g_system, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return g_system->xRandomness(g_system, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
    return g_system->xSleep(g_system, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* now) {
    return g_system->xCurrentTime(g_system, now);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return g_system->xGetLastError ? g_system->xGetLastError(g_system, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return g_system->xCurrentTimeInt64(g_system, now);
}

sqlite3_vfs g_readAhead = {};

} // namespace

const char* ReadAheadVfsName() {
    static std::once_flag once;
    static const char* name = nullptr;
    std::call_once(once, [] {
        g_system = sqlite3_vfs_find(nullptr);
        // Without a system layer of the expected kind, connections open
        // through it directly.
        if (!g_system || g_system->iVersion < 2 || !g_system->xCurrentTimeInt64)
            return;
        g_readAhead.iVersion = 2;
        g_readAhead.szOsFile = int(sizeof(ReadAheadFile)) + g_system->szOsFile;
        g_readAhead.mxPathname = g_system->mxPathname;
        g_readAhead.zName = kName;
        g_readAhead.xOpen = Open;
        g_readAhead.xDelete = Delete;
        g_readAhead.xAccess = Access;
        g_readAhead.xFullPathname = FullPathname;
        g_readAhead.xDlOpen = DlOpen;
        g_readAhead.xDlError = DlError;
        g_readAhead.xDlSym = DlSym;
        g_readAhead.xDlClose = DlClose;
        g_readAhead.xRandomness = Randomness;
        g_readAhead.xSleep = Sleep;
        g_readAhead.xCurrentTime = CurrentTime;
        g_readAhead.xGetLastError = GetLastError;
        g_readAhead.xCurrentTimeInt64 = CurrentTimeInt64;
        if (sqlite3_vfs_register(&g_readAhead, 0) == SQLITE_OK)
            name = kName;
    });
    return name;
}

} // namespace quorvel
