#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace quorvel {

// What reading a file to its end came to.
struct ReadThroughResult {
    int error = 0;        // errno of the step that failed; 0 when the end was reached
    qint64 bytes = 0;     // bytes read
    bool stopped = false; // progress answered false
};

// Reads name in folder to its end, so that a sector that can no longer be
// read shows up as an error. Cached pages of the file are dropped first where
// the system allows, so the bytes come from the disk. Only a regular file is
// read; a link is never followed. progress is called after each chunk with
// the bytes read and the size; its false stops the reading.
ReadThroughResult ReadThrough(const Folder& folder, const QByteArray& name,
                              const std::function<bool(qint64 done, qint64 size)>& progress = {});

} // namespace quorvel
