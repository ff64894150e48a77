#include "support/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "test_labels.h"

namespace mkpad {
namespace {

std::jthread NoThreadLeft(std::function<void()>) {
  throw std::system_error(
      std::make_error_code(std::errc::resource_unavailable_try_again));
}

std::jthread NoMemoryLeft(std::function<void()>) { throw std::bad_alloc(); }

// What a body saw of the thread it ran on.
struct Ran {
  int times = 0;
  std::thread::id on;
};

HelperThread::Body Recording(Ran& ran) {
  return [&ran](std::stop_token) {
    ++ran.times;
    ran.on = std::this_thread::get_id();
  };
}

TEST(HelperThreadTest, RunsTheBodyOnAThreadOfItsOwn) {
  Ran ran;
  HelperThread helper;
  helper.Start(Recording(ran));
  EXPECT_TRUE(helper.on_own_thread());
  helper.Join();
  EXPECT_EQ(ran.times, 1);
  EXPECT_NE(ran.on, std::this_thread::get_id());
  helper.Join();
  EXPECT_EQ(ran.times, 1) << "a second Join runs nothing again";
}
MKPAD_TEST_LABELS(HelperThreadTest, RunsTheBodyOnAThreadOfItsOwn, "threads");

// Thrown on the helper thread, or on this one where no thread could be had:
// either way the throw reaches every Join.
TEST(HelperThreadTest, CarriesTheBodysThrowToJoin) {
  const struct {
    const char* what;
    HelperThread::Starter start;
  } kCases[] = {{"a thread of its own", &HelperThread::StartThread},
                {"no thread left", &NoThreadLeft}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HelperThread helper;
    helper.Start([](std::stop_token) { throw std::runtime_error("body"); },
                 c.start);
    for (int join = 0; join < 2; ++join) {
      try {
        helper.Join();
        ADD_FAILURE() << "Join threw nothing";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "body");
      }
    }
  }
}
MKPAD_TEST_LABELS(HelperThreadTest, CarriesTheBodysThrowToJoin, "threads");

// A starter that fails leaves the body to Join, on the calling thread; asked
// to stop first, or never joined, it never runs.
TEST(HelperThreadTest, WithoutAThreadTheCallerRunsTheBodyAtJoin) {
  const struct {
    const char* what;
    HelperThread::Starter start;
  } kStarters[] = {{"no thread left", &NoThreadLeft},
                   {"no memory left", &NoMemoryLeft}};
  for (const auto& c : kStarters) {
    SCOPED_TRACE(c.what);
    Ran ran;
    {
      HelperThread helper;
      helper.Start(Recording(ran), c.start);
      EXPECT_FALSE(helper.on_own_thread());
      EXPECT_EQ(ran.times, 0) << "nothing runs before Join";
      helper.Join();
      EXPECT_EQ(ran.times, 1);
      EXPECT_EQ(ran.on, std::this_thread::get_id());
      helper.Join();
      EXPECT_EQ(ran.times, 1) << "a second Join runs nothing again";
    }
    ran = {};
    {
      HelperThread helper;
      helper.Start(Recording(ran), c.start);
      helper.Stop();
    }
    {
      HelperThread helper;
      helper.Start(Recording(ran), c.start);
    }
    EXPECT_EQ(ran.times, 0) << "stopped or dropped before it ran";
  }
}

// A body that waits to be told stops when Stop or the destructor asks, and
// its throw is dropped by the destructor rather than ending the process.
TEST(HelperThreadTest, StopAndTheDestructorAskTheBodyToStop) {
  std::atomic<int> stopped{0};
  const auto until_stopped = [&stopped](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    ++stopped;
    throw std::runtime_error("stopped");
  };
  {
    HelperThread helper;
    helper.Start(until_stopped);
    EXPECT_THROW(helper.Stop(), std::runtime_error);
  }
  {
    HelperThread helper;
    helper.Start(until_stopped);
  }
  EXPECT_EQ(stopped.load(), 2);
}
MKPAD_TEST_LABELS(HelperThreadTest, StopAndTheDestructorAskTheBodyToStop,
                  "threads");

}  // namespace
}  // namespace mkpad
