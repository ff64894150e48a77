// A mutex that clang's thread-safety analysis knows as a lock (libstdc++'s
// std::mutex carries no annotations), and the scopes that hold it and let
// it go.
#ifndef MKPAD_SUPPORT_MUTEX_H_
#define MKPAD_SUPPORT_MUTEX_H_

#include <mutex>

#include "support/thread_annotations.h"

namespace mkpad {

// Thread-safe. lock() and unlock() as std::mutex has them, so that a
// std::condition_variable_any waits on it directly.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // For code the analysis cannot see run with it held.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  std::mutex mutex_;
};

// Holds `mutex` from its construction to its end. Not thread-safe: one
// thread's.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// Lets go of `mutex`, held, from its construction to its end, where it takes
// it again, also when what ran meanwhile threw. Not thread-safe: one
// thread's.
class SCOPED_CAPABILITY MutexUnlock {
 public:
  explicit MutexUnlock(Mutex& mutex) RELEASE(mutex) : mutex_(mutex) {
    mutex_.unlock();
  }
  ~MutexUnlock() RELEASE() { mutex_.lock(); }
  MutexUnlock(const MutexUnlock&) = delete;
  MutexUnlock& operator=(const MutexUnlock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_MUTEX_H_
