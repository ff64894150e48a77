/*
 * Keeps the last error of each thread and translates errno values and file descriptors into Win32
 * codes and handles. A failing call passes its failure value through FailWithErrno, which maps
 * errno, stores the code for GetLastError and hands the value back.
 */
#include <cerrno>

#include "platform/posix/stand_in.h"

namespace mkpad::win {
namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}  // namespace

void SetLastError(DWORD error_code) { last_error = error_code; }
DWORD GetLastError() { return last_error; }

namespace posix {

DWORD Win32ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EAGAIN:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
    case ESPIPE:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
      return ERROR_BUSY;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
      return ERROR_IO_DEVICE;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case ENXIO:
    case ENODEV:
      return ERROR_NOT_READY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Reads errno on entry, so a cleanup call such as close must not come between the failure and this
// one unless errno is saved and put back.
template <typename T>
T FailWithErrno(T result) {
  SetLastError(Win32ErrorFromErrno(errno));
  return result;
}

// The template body is visible only here, so a new result type used elsewhere needs its own line
// or fails to link.
template BOOL FailWithErrno<BOOL>(BOOL);
template DWORD FailWithErrno<DWORD>(DWORD);
template HANDLE FailWithErrno<HANDLE>(HANDLE);

// Adding one keeps descriptor 0 distinct from a null handle: 0 becomes 1, and -1 becomes null.
HANDLE HandleFromDescriptor(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

int DescriptorFromHandle(HANDLE handle) {
  const intptr_t value = reinterpret_cast<intptr_t>(handle) - 1;
  if (value < 0 || value > 0x7FFFFFFF) return -1;
  return static_cast<int>(value);
}

}  // namespace posix
}  // namespace mkpad::win
