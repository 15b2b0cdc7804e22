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

} // namespace quorvel
