// The content of "pad.txt": count bytes from the generator seeded by PadSeed,
// made in memory in one allocation.
#ifndef MKPAD_PAD_PAD_CONTENT_H_
#define MKPAD_PAD_PAD_CONTENT_H_

#include <cstdint>

#include "support/byte_string.h"

namespace mkpad {

// `count` bytes for PadSeed; the empty string, with error 7 recorded in this
// call's own register, when they cannot be held (a negative count always).
// `count` is the run's ByteCount (run/size_argument.h), taken as the plain
// type because pad/ sits below run/.
ByteString MakePadContent(int32_t count);

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_CONTENT_H_
