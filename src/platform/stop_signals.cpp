#include "platform/stop_signals.h"

namespace qelmar::platform {
namespace {

// The one piece of mutable global state here: a signal handler can reach nothing but static
// storage, and a volatile sig_atomic_t is all it may safely write. Only StopSignals reads it.
volatile std::sig_atomic_t stop_signal_received = 0;

extern "C" void on_stop_signal(int) {
    stop_signal_received = 1;
}

void install(int signal, struct sigaction& previous) {
    sigaction(signal, nullptr, &previous);
    // A signal ignored from the start stays ignored (a background job of a shell script does not
    // end with the script's Ctrl+C).
    if (previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the next signal finds the default action again and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals() {
    stop_signal_received = 0;
    install(SIGINT, previous_interrupt_);
    install(SIGTERM, previous_terminate_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    sigaction(SIGTERM, &previous_terminate_, nullptr);
}

bool StopSignals::received() const {
    return stop_signal_received != 0;
}

} // namespace qelmar::platform
