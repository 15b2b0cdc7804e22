#pragma once

#include "engine/FileCopy.h"

namespace quorvel {

class ProgressView;
class Prompts;
class VolumeTable;
class WindowStacking;

// What a backup or a restore task needs of the program it runs in: where its
// progress goes, who answers its questions, the mounted volumes, the window
// kept out of a dialog's way, and how it lets events run and waits.
struct TaskHost {
    ProgressView& view;
    Prompts& prompts;
    const VolumeTable& volumes;
    WindowStacking* stacking = nullptr;
    EventPump pump; // lets the window handle its pending events
    Sleeper sleep;  // milliseconds; the thread sleeps when empty
};

} // namespace quorvel
