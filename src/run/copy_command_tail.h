// Copying the command tail that start-up stored. Kept apart from the size
// reader, which touches nothing of the support layer, so the fuzzers can
// build that reader on its own.
#ifndef MKPAD_RUN_COPY_COMMAND_TAIL_H_
#define MKPAD_RUN_COPY_COMMAND_TAIL_H_

#include "support/byte_string.h"

namespace mkpad {

// The tail stored at start-up (see process.h), copied into a new byte string;
// empty when there is no tail, and empty with error 7 recorded when there is
// no memory for the copy.
ByteString CopyCommandTail();

}  // namespace mkpad

#endif  // MKPAD_RUN_COPY_COMMAND_TAIL_H_
