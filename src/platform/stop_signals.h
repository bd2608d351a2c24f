// SIGINT and SIGTERM as a request to end the run. While a StopSignals object lives, the first of
// these signals only sets a flag, which the engine polls (in the main loop, and in the instruction
// loop every few thousand instructions), so that the run ends normally and writes what it writes
// at shutdown. A second signal is handled as the system does by default (the process ends at once),
// for a run stuck where nothing polls.
#pragma once

#include <csignal>

namespace qelmar::platform {

class StopSignals {
  public:
    // Installs the handlers (not for a signal that is ignored already); one object at a time.
    StopSignals();
    // Restores the handlers that were there before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once SIGINT or SIGTERM has arrived.
    bool received() const;

  private:
    struct sigaction previous_interrupt_ {};
    struct sigaction previous_terminate_ {};
};

} // namespace qelmar::platform
