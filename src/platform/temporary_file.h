// A file for scratch data that goes when it is closed, in the folder the
// user keeps such files in: $TMPDIR (or /tmp) on POSIX, %TMP% or %TEMP% on
// Windows.
#ifndef MKPAD_PLATFORM_TEMPORARY_FILE_H_
#define MKPAD_PLATFORM_TEMPORARY_FILE_H_

#include <cstdio>

namespace mkpad {

// Opened for reading and writing in binary; null when none can be had.
std::FILE* OpenTemporaryFile();

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_TEMPORARY_FILE_H_
