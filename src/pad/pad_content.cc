#include "pad/pad_content.h"

#include "pad/pad_generator.h"
#include "support/error_register.h"
#include "support/program_globals.h"

namespace mkpad {

ByteString MakePadContent(int32_t count) {
  ErrorRegisterScope errors;
  if (count == 0) return {};
  // A negative count asks for 2^32 + count bytes, which no string can hold.
  ByteString content = ByteString::Allocate(static_cast<uint32_t>(count));
  if (content.empty()) {
    RecordError(kOutOfMemory);
    return content;
  }
  GeneratePad(PadSeed, content.bytes());
  return content;
}

}  // namespace mkpad
