#pragma once

#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "platform/VolumeTable.h"
#include "restore/RestoreRun.h"

namespace quorvel::test {

// What a restore runs with in a test: the real volumes, a recording view,
// scripted prompts and the stop flag; the event pump lets nothing run until
// a test sets its own. The members can be bound by name:
//     test::RestoreBench restoring;
//     auto& [view, prompts, stop, environment] = restoring;
struct RestoreBench {
    RestoreBench() {
        environment.pump = [] {};
    }
    RestoreBench(const RestoreBench&) = delete;
    RestoreBench& operator=(const RestoreBench&) = delete;

    RecordingProgressView view;
    ScriptedPrompts prompts;
    bool stop = false;
    RestoreEnvironment environment{
        {view, prompts, SystemVolumes(), nullptr, {}, {}}, stop, nullptr, {}};
};

} // namespace quorvel::test
