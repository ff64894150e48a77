#include "platform/stop_request.h"

#include <signal.h>

#include <atomic>

namespace mkpad {
namespace {

std::atomic<const char*> stop_request{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free,
              "set from a signal handler");

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}

void OnStopSignal(int signal_number) {
  const char* none = nullptr;
  stop_request.compare_exchange_strong(none, SignalName(signal_number));
}

}  // namespace

bool CatchStopRequests() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // A write under way goes on; a second signal of the same kind ends the
  // program at once, in case a write never returns.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  bool caught = true;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays ignored, as nohup and a shell's
    // background jobs ask.
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) == 0 &&
        before.sa_handler == SIG_IGN) {
      continue;
    }
    caught &= ::sigaction(signal_number, &action, nullptr) == 0;
  }
  return caught;
}

const char* StopRequested() { return stop_request.load(); }

void RequestStop(const char* name) {
  const char* none = nullptr;
  stop_request.compare_exchange_strong(none, name);
}

}  // namespace mkpad
