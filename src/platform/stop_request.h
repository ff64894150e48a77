// A request to stop from outside the program: Ctrl+C, and on POSIX SIGTERM
// and SIGHUP, on Windows Ctrl+Break. Once caught, the program is not ended
// by them; it asks StopRequested where it can stop cleanly.
#ifndef MKPAD_PLATFORM_STOP_REQUEST_H_
#define MKPAD_PLATFORM_STOP_REQUEST_H_

namespace mkpad {

// Catches the requests from now on, but for signals ignored when the
// program started (nohup); false when they cannot be caught.
bool CatchStopRequests();

// The name of the first request caught ("SIGINT", "Ctrl+Break", ...), or
// nullptr when none came. Safe to call from any thread.
const char* StopRequested();

// For tests: as if the request `name` (a string that outlives the process)
// had come.
void RequestStop(const char* name);

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_STOP_REQUEST_H_
