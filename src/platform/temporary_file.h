// A file for scratch data that goes when it is closed, in the folder the
// user keeps such files in: $TMPDIR (or /tmp) on POSIX, %TMP% or %TEMP% on
// Windows.
#ifndef MKPAD_PLATFORM_TEMPORARY_FILE_H_
#define MKPAD_PLATFORM_TEMPORARY_FILE_H_

#include <cstdint>
#include <cstdio>

namespace mkpad {

// Opened for reading and writing in binary; null when none can be had.
std::FILE* OpenTemporaryFile();

// Moves `file` to `offset`, which may lie past 2 GiB; false when it cannot.
bool SeekTemporaryFile(std::FILE* file, uint64_t offset);

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_TEMPORARY_FILE_H_
