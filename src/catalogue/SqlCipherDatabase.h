#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel {

// Whether an SQLite result code comes from the file's access (an I/O error,
// no permission, a read-only or full volume, locked) rather than its contents.
bool IsAccessFailure(int sqliteCode);

// One open, keyed SQLCipher connection; closes on destruction.
class SqlCipherDatabase {
public:
    enum class Mode { OpenExisting, Create };

    // Opens path with the password and checks the key by reading the schema.
    // Throws CatalogueError with the engine's message (a wrong key or a file
    // that is not a catalogue: "file is encrypted or is not a database").
    // With writeAheadLog the connection records changes in a write-ahead log
    // without a sync per statement (the program's own catalogue only: the
    // log needs shared memory beside the file, which not every volume has).
    SqlCipherDatabase(const QString& path, const QString& password, Mode mode,
                      bool writeAheadLog = false);
    ~SqlCipherDatabase();
    SqlCipherDatabase(const SqlCipherDatabase&) = delete;
    SqlCipherDatabase& operator=(const SqlCipherDatabase&) = delete;

    sqlite3* handle() const { return db_; }

    // Runs statements that return no rows (plain SQLite text). Throws.
    void Execute(const char* sql);

    QString LastError() const;

private:
    void Connect(const QString& path, const QByteArray& key, Mode mode, bool writeAheadLog);

    sqlite3* db_ = nullptr;
};

// One prepared statement that finalises itself. Only one statement per text:
// anything but blanks or ';' after it is refused. Failures throw
// CatalogueError with the engine's message.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const QByteArray& sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    void Bind(int index, const QByteArray& text);
    void BindInteger(int index, qint64 value);
    void BindBlob(int index, const QByteArray& bytes);
    void BindNull(int index);
    // True while a row is ready, false once the statement is done.
    bool Step();
    // Steps to the end.
    void Run();
    // Back to before the first row, to run the statement again.
    void Reset();
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace quorvel
