#pragma once

#include "engine/CopyControl.h"
#include "platform/CopyFileAt.h"

#include <QString>

#include <functional>

namespace quorvel {

class Folder;

// Lets the window handle its pending events during long work.
using EventPump = std::function<void()>;
// How long a run waits, in milliseconds; empty for a plain sleep.
using Sleeper = std::function<void(int)>;

// Lets pending events run: the pump, or the application's own loop.
void PumpEvents(const EventPump& pump);
// Waits milliseconds: the sleeper, or the thread sleeps.
void SleepFor(const Sleeper& sleeper, int milliseconds);

// Copies one file between open folders (platform/CopyFileAt.h has the rules:
// a temporary file that takes the name only when complete, nothing through a
// link, a source written to meanwhile fails). After each chunk the percent
// goes to the control's window (MSG_FILE_PROGRESS; 100 at once for an empty
// file) and the window handles its events; a set stop flag stops the copy.
// A progress callback in options is asked first (before any data moves, too),
// and its false stops the copy as the stop flag does.
CopyResult CopyWithProgress(const Folder& sourceFolder, const QByteArray& sourceName,
                            const Folder& targetFolder, const QByteArray& targetName,
                            const CopyControl& control, const EventPump& pump,
                            CopyOptions options = {});

// The same for a source and a target named by path: the folders are opened
// as named, the file names below them never followed; an existing target is
// never replaced. True when copied.
bool CopyFileWithProgress(const QString& source, const QString& target, const CopyControl& control,
                          const EventPump& pump = {});

// Why a copy did not succeed, for the user.
QString CopyFailureReason(const CopyResult& result);

} // namespace quorvel
