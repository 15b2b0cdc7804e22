/*
 * Points the process's program folder at a fresh temporary directory for the object's life and
 * restores the previous folder on destruction. ReadAll and WriteAll are whole-file helpers: on
 * failure ReadAll returns an empty array and WriteAll does nothing.
 */
#include "TestFolder.h"

#include "platform/ProgramFolder.h"

#include <QFile>

namespace quorvel::test {

TestProgramFolder::TestProgramFolder() : previous_(ProgramFolder()) {
    SetProgramFolder(dir_.path());
}

TestProgramFolder::~TestProgramFolder() {
    SetProgramFolder(previous_);
}

QString TestProgramFolder::path() const {
    return dir_.path() + QLatin1Char('/');
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace quorvel::test
