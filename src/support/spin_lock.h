// A lock word taken by atomic exchange and released by a plain store: all
// bits set while held, 0 when free.
#ifndef MKPAD_SUPPORT_SPIN_LOCK_H_
#define MKPAD_SUPPORT_SPIN_LOCK_H_

#include <atomic>
#include <cstdint>

namespace mkpad {

// Thread-safe: any thread takes and releases it.
class SpinLock {
 public:
  void lock() {
    while (word_.exchange(kHeld, std::memory_order_acquire) != kFree) {
    }
  }
  void unlock() { word_.store(kFree, std::memory_order_release); }
  // Start-up frees every lock before the first guarded call.
  void Reset() { word_.store(kFree, std::memory_order_release); }
  bool held() const { return word_.load() == kHeld; }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kHeld = 0xFFFFFFFFu;
  std::atomic<uint32_t> word_{kFree};
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_SPIN_LOCK_H_
