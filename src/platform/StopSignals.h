#pragma once

namespace quorvel {

// SIGINT and SIGTERM asking a run to stop the way its stop button does. The
// first signal is only noted; the run looks at the note at its usual points
// and winds down in order. A second signal ends the process at once, as the
// signal always would. A run that must still record what it finished (a
// backup) catches two: the second only tells it to hurry, the third ends it.
class StopSignals {
public:
    explicit StopSignals(int caughtSignals = 1);
    ~StopSignals(); // the signals' earlier handling comes back
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop signal has come; which one (0 for none).
    static bool Received();
    static int Signal();
    // How many stop signals have come.
    static int Count();
};

} // namespace quorvel
