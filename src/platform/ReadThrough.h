#pragma once

#include "platform/ContentDigest.h"
#include "platform/Folder.h"
#include "platform/LargeBlock.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quorvel {

// What reading a file to its end came to.
struct ReadThroughResult {
    int error = 0;        // errno of the step that failed; 0 when the end was reached
    qint64 bytes = 0;     // bytes read
    bool stopped = false; // progress answered false
    QByteArray digest;    // of the bytes read, when asked for and the end was reached
};

// Reads files to their end, so that a sector that can no longer be read
// shows up as an error. Cached pages of a file are dropped first where the
// system allows, so the bytes come from the disk, and again behind the
// reading, so a check of a whole disk does not push everything else out of
// the cache. One aligned buffer serves every file; reads are sequential and
// said to be. Only a regular file is read; a link is never followed.
class ThroughReader {
public:
    // With digest, each file's ContentDigest is computed as it is read.
    explicit ThroughReader(bool digest = false);

    // progress is called after each chunk with the bytes read and the size;
    // its false stops the reading.
    ReadThroughResult Read(const Folder& folder, const QByteArray& name,
                           const std::function<bool(qint64 done, qint64 size)>& progress = {});

private:
    LargeBlock buffer_;
    std::optional<ContentDigest> digest_;
};

// One file read through by a reader of its own.
ReadThroughResult ReadThrough(const Folder& folder, const QByteArray& name,
                              const std::function<bool(qint64 done, qint64 size)>& progress = {});

} // namespace quorvel
