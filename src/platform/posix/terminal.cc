#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace mkpad {

size_t StandardErrorColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) {
    return size.ws_col;
  }
  return 80;
}

}  // namespace mkpad
