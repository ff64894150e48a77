// Test helper, preloaded into a dynamically linked program: every thread the
// program asks for is refused, as a system out of threads refuses it
// (EAGAIN). Each refusal adds a line to the file that MKPAD_REFUSED_THREADS
// names, so that a test can tell the program asked at all.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*,
                              void* (*)(void*), void*) noexcept {
  if (const char* log = getenv("MKPAD_REFUSED_THREADS")) {
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      static const char kLine[] = "pthread_create refused\n";
      [[maybe_unused]] const ssize_t written =
          write(fd, kLine, sizeof kLine - 1);
      close(fd);
    }
  }
  return EAGAIN;
}
