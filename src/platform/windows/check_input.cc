#include "platform/check_input.h"

#include <fcntl.h>
#include <io.h>

namespace mkpad {

// The C run-time opens standard input in text mode, which drops carriage
// returns and stops at a byte 26.
std::FILE* BinaryStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

}  // namespace mkpad
