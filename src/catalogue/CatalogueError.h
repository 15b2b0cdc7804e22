#pragma once

#include <QString>

#include <stdexcept>

namespace quorvel {

// A failed catalogue operation; the message is the database engine's own.
class CatalogueError : public std::runtime_error {
public:
    explicit CatalogueError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The catalogue file exists but cannot be opened with the configured password:
// damaged, truncated, not a catalogue at all, or made with another password.
// Nothing has been changed when it is raised.
class CatalogueUnreadable : public CatalogueError {
public:
    CatalogueUnreadable(const QString& path, const QString& message)
        : CatalogueError(message), path_(path) {}
    const QString& path() const { return path_; }

private:
    QString path_;
};

// The catalogue opens but fails its check (a damaged page): it must not be
// written into nor copied over a good copy.
class CatalogueDamaged : public CatalogueError {
public:
    explicit CatalogueDamaged(const QString& path)
        : CatalogueError(QStringLiteral("备份记录数据库“%1”已损坏").arg(path)), path_(path) {}
    const QString& path() const { return path_; }

private:
    QString path_;
};

// The catalogue file could not be read or written at all (an I/O error, no
// permission, a read-only or full volume, locked by another process): it says
// nothing about the file's contents, which must not be taken for damaged or
// foreign because of it. systemError is the errno behind it, 0 when unknown.
class CatalogueIoError : public CatalogueError {
public:
    CatalogueIoError(const QString& message, int systemError)
        : CatalogueError(message), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

// The catalogue password of the installation is set in a way that cannot be
// used (empty, given twice, misspelt, or its file unreadable). The message
// says what to change; it never holds the password. Start-up shows it.
class CataloguePasswordError : public CatalogueError {
public:
    using CatalogueError::CatalogueError;
};

} // namespace quorvel
