#include "run/size_argument.h"
#include "support/process.h"

namespace mkpad {

ByteString CopyCommandTail() {
  return ByteString::CopyOf(Process().CommandTail);
}

}  // namespace mkpad
