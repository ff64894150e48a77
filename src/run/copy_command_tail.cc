#include "run/copy_command_tail.h"

#include "support/error_register.h"
#include "support/process.h"

namespace mkpad {

ByteString CopyCommandTail() {
  const std::string_view tail = Process().CommandTail;
  ByteString copy = ByteString::CopyOf(tail);
  // An empty copy of a tail that is there would read as "no size" and turn a
  // size the user gave into the default one.
  if (copy.empty() && !tail.empty()) RecordError(kOutOfMemory);
  return copy;
}

}  // namespace mkpad
