// Fails a test that starts a thread without the label "threads", which the
// ThreadSanitizer stage runs. Linked into the native, dynamically linked
// unit-test program, where every thread the code under test starts, through
// std::thread, std::jthread or std::async, goes through this pthread_create
// before the C library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "test_labels.h"

namespace {

std::atomic<int> threads_started{0};

class ThreadWatch : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { threads_started = 0; }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (threads_started > 0 &&
        !mkpad::fixtures::HasTestLabel(test, "threads")) {
      ADD_FAILURE() << "started " << threads_started
                    << " threads without the label \"threads\": give it "
                       "MKPAD_TEST_LABELS(..., \"threads\") (test_labels.h)";
    }
  }
};

[[maybe_unused]] const bool kWatching =
    mkpad::fixtures::AddTestCheck(new ThreadWatch);

}  // namespace

extern "C" int pthread_create(pthread_t* thread,
                              const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  using Create =
      int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real_create =
      reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  ++threads_started;
  return real_create(thread, attributes, start, argument);
}
