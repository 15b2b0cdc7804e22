#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace quorvel::test {

// Sets an environment variable for the life of the object (a null value
// unsets it) and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (saved_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, saved_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray saved_;
};

// A runtime folder of its own (XDG_RUNTIME_DIR) for the life of the object:
// the instance lock and channel of a test are private to it.
class ScopedRuntimeFolder {
public:
    ScopedRuntimeFolder() : env_("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path())) {}
    bool Valid() const { return folder_.isValid(); }
    QString Path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    ScopedEnv env_;
};

} // namespace quorvel::test
