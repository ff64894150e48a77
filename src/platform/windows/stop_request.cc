#include "platform/stop_request.h"

#include <windows.h>

#include <atomic>

namespace mkpad {
namespace {

std::atomic<const char*> stop_request{nullptr};

// Runs on a thread of its own. A second Ctrl+C or Ctrl+Break is left to the
// default handler, which ends the program at once, in case a write never
// returns.
BOOL WINAPI OnConsoleControl(DWORD event) {
  const char* name = event == CTRL_C_EVENT       ? "Ctrl+C"
                     : event == CTRL_BREAK_EVENT ? "Ctrl+Break"
                                                 : nullptr;
  if (name == nullptr) return FALSE;
  const char* none = nullptr;
  return stop_request.compare_exchange_strong(none, name) ? TRUE : FALSE;
}

}  // namespace

bool CatchStopRequests() {
  return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

const char* StopRequested() { return stop_request.load(); }

void RequestStop(const char* name) {
  const char* none = nullptr;
  stop_request.compare_exchange_strong(none, name);
}

}  // namespace mkpad
