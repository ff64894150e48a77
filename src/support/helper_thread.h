// A helper thread for the length of one call: runs a body on a thread of its
// own and carries what the body throws to Join. Where no thread can be had,
// the body runs on the calling thread at Join instead, unless it was asked to
// stop by then, so a body the caller needs the result of is run where the
// caller waits for it, and one that only shares out work the caller does
// anyway is never run. Not thread-safe: the thread that starts it owns it;
// only the body runs elsewhere.
#ifndef MKPAD_SUPPORT_HELPER_THREAD_H_
#define MKPAD_SUPPORT_HELPER_THREAD_H_

#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

namespace mkpad {

class HelperThread {
 public:
  // The body is asked to stop through `stop`.
  using Body = std::function<void(std::stop_token stop)>;
  // Starts `run` on a new thread; throws std::system_error (or
  // std::bad_alloc) when none can be had. Tests give one that fails.
  using Starter = std::jthread (*)(std::function<void()> run);
  static std::jthread StartThread(std::function<void()> run);

  HelperThread() = default;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Asks the body to stop and waits for it; what it threw is dropped, and a
  // body that never had a thread never runs.
  ~HelperThread();

  // Starts `body`, once: on a thread of its own through `start`, or, when
  // that fails, later on the calling thread (see Join).
  void Start(Body body, Starter start = &StartThread);
  // Whether the body runs on a thread of its own.
  bool on_own_thread() const { return thread_.joinable(); }
  // Waits for the body, or runs it here when it had no thread and was not
  // asked to stop; then throws what it threw, at every call.
  void Join();
  // Asks the body to stop, then joins it as Join does.
  void Stop();

 private:
  // Runs the body and keeps what it throws.
  void Run();

  Body body_;
  bool pending_ = false;  // started without a thread, not yet run
  std::stop_source stop_;
  std::exception_ptr error_;  // the body's, read once it has ended
  // Last, so that it is joined before the fields above go.
  std::jthread thread_;
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_HELPER_THREAD_H_
