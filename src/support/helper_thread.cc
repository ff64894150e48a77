#include "support/helper_thread.h"

#include <new>
#include <system_error>
#include <utility>

namespace mkpad {

std::jthread HelperThread::StartThread(std::function<void()> run) {
  return std::jthread(std::move(run));
}

HelperThread::~HelperThread() {
  stop_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void HelperThread::Start(Body body, Starter start) {
  body_ = std::move(body);
  try {
    thread_ = start([this] { Run(); });
  } catch (const std::system_error&) {
    pending_ = true;
  } catch (const std::bad_alloc&) {
    pending_ = true;
  }
}

void HelperThread::Run() {
  try {
    body_(stop_.get_token());
  } catch (...) {
    error_ = std::current_exception();
  }
}

void HelperThread::Join() {
  if (thread_.joinable()) {
    thread_.join();
  } else if (std::exchange(pending_, false) && !stop_.stop_requested()) {
    Run();
  }
  if (error_) std::rethrow_exception(error_);
}

void HelperThread::Stop() {
  stop_.request_stop();
  Join();
}

}  // namespace mkpad
