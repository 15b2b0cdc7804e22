#include "catalogue/SqlCipherDatabase.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueKeyCache.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/EngineErrorText.h"
#include "catalogue/JetDialect.h"
#include "catalogue/ReadAheadVfs.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"

#include <sqlite3.h>

namespace quorvel {

bool IsAccessFailure(int rc) {
    switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return true;
    default:
        return false;
    }
}

namespace {

[[noreturn]] void ThrowEngineError(sqlite3* db, int rc, const QString& engineText) {
    const QString message = EngineErrorText(rc, engineText);
    if (IsAccessFailure(rc))
        throw CatalogueIoError(message, db ? sqlite3_system_errno(db) : 0);
    throw CatalogueError(message);
}

[[noreturn]] void ThrowLastError(sqlite3* db) {
    ThrowEngineError(db, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

SqlCipherDatabase::SqlCipherDatabase(const QString& path, const QString& password, Mode mode,
                                     bool writeAheadLog) {
    const QByteArray key = CatalogueKeyBytes(password);
    if (mode == Mode::OpenExisting && !key.isEmpty()) {
        const Result<QByteArray> salt = ReadFileStart(path, CatalogueKeyCache::kSaltBytes);
        if (salt && salt->size() == CatalogueKeyCache::kSaltBytes) {
            const QByteArray raw = CatalogueKeyCache::RawKey(key, *salt);
            if (!raw.isEmpty()) {
                try {
                    Connect(path, raw, mode, writeAheadLog);
                    return;
                } catch (const CatalogueIoError&) {
                    throw; // says nothing about the key
                } catch (const CatalogueError&) {
                    // Not what SQLCipher derives for this file: the password
                    // itself decides, with SQLCipher's own message.
                    CatalogueKeyCache::Forget(key, *salt);
                }
            }
        }
    }
    Connect(path, key, mode, writeAheadLog);
}

void SqlCipherDatabase::Connect(const QString& path, const QByteArray& key, Mode mode,
                                bool writeAheadLog) {
    // Before SQLite's first use: without the memory statistics, connections
    // on several threads do not take one lock for every allocation.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(EncodePath(path).constData(), &db_, flags, ReadAheadVfsName());
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        const QString message =
            EngineErrorText(code, db_ ? LastError() : QString::fromUtf8(sqlite3_errstr(rc)));
        const int systemError = db_ ? sqlite3_system_errno(db_) : 0;
        sqlite3_close(db_);
        db_ = nullptr;
        if (IsAccessFailure(rc))
            throw CatalogueIoError(message, systemError);
        throw CatalogueError(message);
    }
    try {
        if (sqlite3_key(db_, key.constData(), int(key.size())) != SQLITE_OK)
            ThrowLastError(db_);
        sqlite3_busy_timeout(db_, 5000);
        RegisterJetFunctions(db_);
        // The key is only checked when the first page is read.
        Execute("SELECT count(*) FROM sqlite_master;");
        // Every copied file is recorded by a statement of its own; with the
        // log a crash can at worst forget the last few records (those files
        // are copied again by the next run), never damage the catalogue. The
        // log is folded back into the file when the last connection closes.
        // The page cache holds a catalogue of a hundred thousand files, so
        // reading it a second time in a run costs no decryption.
        if (writeAheadLog)
            Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                    "PRAGMA cache_size = -16384;");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqlCipherDatabase::~SqlCipherDatabase() {
    sqlite3_close_v2(db_);
}

void SqlCipherDatabase::Execute(const char* sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : LastError();
        sqlite3_free(error);
        ThrowEngineError(db_, sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc,
                         message);
    }
}

SqlStatement::SqlStatement(sqlite3* db, const QByteArray& sql) : db_(db) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt_, &tail) != SQLITE_OK)
        ThrowLastError(db);
    if (stmt_ == nullptr)
        throw CatalogueError(QStringLiteral("语句为空"));
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            sqlite3_finalize(stmt_);
            throw CatalogueError(QStringLiteral("语句之后有多余的字符"));
        }
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(stmt_);
}

void SqlStatement::Bind(int index, const QByteArray& text) {
    if (sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        ThrowLastError(db_);
}

void SqlStatement::BindInteger(int index, qint64 value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        ThrowLastError(db_);
}

void SqlStatement::BindBlob(int index, const QByteArray& bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        ThrowLastError(db_);
}

void SqlStatement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        ThrowLastError(db_);
}

bool SqlStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    ThrowLastError(db_);
}

void SqlStatement::Reset() {
    sqlite3_reset(stmt_);
}

void SqlStatement::Run() {
    while (Step()) {
    }
}

QString SqlCipherDatabase::LastError() const {
    return QString::fromUtf8(sqlite3_errmsg(db_));
}

} // namespace quorvel
