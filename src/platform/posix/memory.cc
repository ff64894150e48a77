// Handing memory back: MADV_DONTNEED frees the pages at once, so the file
// cache can take them while they are still warm; a later touch would find
// them zero-filled, which Windows allows (the contents become undefined).
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/stand_in.h"

namespace mkpad::win {

DWORD DiscardVirtualMemory(PVOID address, SIZE_T size) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(address);
  // Only the pages wholly inside the range: the bytes around it are not ours
  // to lose.
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t last = (start + size) & ~(page - 1);
  if (last <= first) return ERROR_SUCCESS;
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) !=
      0) {
    return posix::Win32ErrorFromErrno(errno);
  }
  return ERROR_SUCCESS;
}

}  // namespace mkpad::win
