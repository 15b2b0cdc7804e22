#include "engine/BackupPreview.h"

#include "catalogue/BackupPaths.h"
#include "config/SourceList.h"
#include "platform/Folder.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <optional>

namespace quorvel {

void BackupPreview::ScanSources(const QString& sourceList) {
    for (const SourceEntry& entry : ParseSourceList(sourceList)) {
        if (!entry.enabled)
            continue;
        const Folder root = Folder::Open(entry.path);
        // A source folder that is not there adds nothing, as in a backup.
        if (root.IsOpen())
            ScanFolder(root, entry.path);
        else if (root.Error() != ENOENT)
            unreadable_.append(entry.path);
    }
}

void BackupPreview::ScanFolder(const Folder& folder, const QString& folderPath) {
    FolderEntries entries(folder);
    if (!entries.IsOpen()) {
        unreadable_.append(folderPath);
        return;
    }
    FolderEntries::Entry entry;
    while (entries.Next(entry)) {
        // The same path text the backup records and looks up.
        const QString path = JoinPath(folderPath, DecodePath(entry.name));
        std::optional<struct stat> st;
        if (entry.type != DT_DIR) {
            st = folder.Stat(entry.name);
            if (!st) {
                // Gone since it was listed: nothing to copy.
                if (errno != ENOENT)
                    unreadable_.append(path);
                continue;
            }
        }
        if (!st || S_ISDIR(st->st_mode)) {
            const Folder sub = folder.Child(entry.name);
            if (sub.IsOpen())
                ScanFolder(sub, path);
            else if (sub.Error() != ENOENT)
                unreadable_.append(path);
            continue;
        }
        // Links are never followed and special files never copied.
        if (!S_ISREG(st->st_mode))
            continue;
        const RecordState state = RecordStateOf(recorded_, *st, path);
        if (state == RecordState::Current)
            continue;
        files_.append({path, qint64(st->st_size), state});
        bytes_ += qint64(st->st_size);
    }
}

} // namespace quorvel
