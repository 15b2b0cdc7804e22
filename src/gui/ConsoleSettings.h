#pragma once

#include "config/BackupProperties.h"

#include <QObject>

#include <functional>

namespace quorvel {

class Prompts;

// The console's settings record: prepared with the catalogue at start-up (and
// again after a rebuild), edited by the views and the options, and stored
// only when it could be read (saving then would put defaults over what is
// stored).
class ConsoleSettings final : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<bool(BackupProperties&)>;

    ConsoleSettings(Prompts& prompts, Loader load, QObject* parent = nullptr);

    BackupProperties& Record() { return record_; }
    const BackupProperties& Record() const { return record_; }
    bool Loaded() const { return loaded_; }

    // The catalogue and the settings. False when the program must end: the
    // program folder cannot be written, or the catalogue cannot be prepared
    // (and the user did not have an unreadable one set aside).
    bool Prepare();

    // Stores the record unless it could not be read at start-up; the user is
    // told why when it is not stored. True when stored.
    bool Store();

private:
    bool SetUnreadableCatalogueAside(const QString& path);
    void Load();
    bool SaveNow();

    Prompts& prompts_;
    Loader load_;
    BackupProperties record_;
    bool loaded_ = false;
};

} // namespace quorvel
