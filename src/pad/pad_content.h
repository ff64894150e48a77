// The content of "pad.txt": count bytes from the generator seeded by PadSeed,
// made in memory in one allocation.
#ifndef MKPAD_PAD_PAD_CONTENT_H_
#define MKPAD_PAD_PAD_CONTENT_H_

#include <cstdint>

#include "support/byte_string.h"

namespace mkpad {

// The number of pad bytes asked for; negative for some size texts.
using ByteCount = int32_t;

// `count` bytes for PadSeed; the empty string, with error 7 recorded in this
// call's own register, when they cannot be held (a negative count always).
ByteString MakePadContent(ByteCount count);

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_CONTENT_H_
