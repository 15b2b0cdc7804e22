#include "platform/StopSignals.h"

#include <csignal>

namespace quorvel {

namespace {

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t count = 0;
volatile std::sig_atomic_t caught = 1;
struct sigaction previousInt {};
struct sigaction previousTerm {};

void OnStopSignal(int signal) {
    received = signal;
    count = count + 1;
    if (count < caught)
        return;
    // The next one is not caught: a user who insists ends the process.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
}

} // namespace

StopSignals::StopSignals(int caughtSignals) {
    received = 0;
    count = 0;
    caught = caughtSignals < 1 ? 1 : caughtSignals;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting on the terminal returns
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
}

bool StopSignals::Received() {
    return received != 0;
}

int StopSignals::Count() {
    return int(count);
}

int StopSignals::Signal() {
    return int(received);
}

} // namespace quorvel
