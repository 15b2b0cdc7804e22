#pragma once

#include "engine/CopyControl.h"

#include <QString>

#include <functional>

namespace quorvel {

// Lets the window handle its pending events during long work.
using EventPump = std::function<void()>;

// Copies source to target, never replacing an existing target: the data goes
// to a temporary ".name.XXXXXX" beside the target in chunks, with the percent
// posted to the control's window after each (MSG_FILE_PROGRESS), and is
// renamed into place only when complete, with the source's mode and
// last-write time. A set stop flag or any error removes the temporary file
// and answers false. Symbolic links and special files are never opened.
bool CopyFileWithProgress(const QString& source, const QString& target, const CopyControl& control,
                          const EventPump& pump = {});

} // namespace quorvel
