/*
 * Reduces Win32 last-error codes to the program's smaller set of error numbers and holds the one
 * lock that all guarded calls share. Several codes fold into one number, so GuardedSystemCall
 * keeps the original code beside it.
 */
#include "support/guard.h"

namespace mkpad {

ErrorNumber MapSystemError(win::DWORD code) {
  using namespace win;
  // A disk-media failure like its neighbours; Windows gives it no name.
  constexpr DWORD kUnnamedMediaCode = 35;
  switch (code) {
    case ERROR_SUCCESS:
      // 0 means no error here, but RecordError would store it as 51.
      return 0;
    case ERROR_INVALID_PARAMETER:
      return kInvalidArgument;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_DATA:
    case ERROR_BAD_COMMAND:
    case ERROR_BAD_LENGTH:
      return kInternalFailure;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return kFileNotFound;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskFull;
    case ERROR_HANDLE_EOF:
      return kEndOfFile;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyFiles;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
      return kDeviceUnavailable;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
      return kAccessDenied;
    case ERROR_NOT_READY:
      return kDriveNotReady;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_OUT_OF_PAPER:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_WRONG_DISK:
    case kUnnamedMediaCode:
      return kDiskMediaFailure;
    case ERROR_NOT_SAME_DEVICE:
      return kNotSameDevice;
    case ERROR_PATH_NOT_FOUND:
      return kPathNotFound;
    case ERROR_ARENA_TRASHED:
    case ERROR_INVALID_BLOCK:
    case ERROR_BAD_ENVIRONMENT:
      // This is 241, the only result here in the fatal range: recording it ends the process.
      return kSystemMemoryFailure;
    // A nonzero code thus never maps to 0. ERROR_ALREADY_EXISTS gives 75 even after an open that
    // succeeded.
    default:
      // ERROR_INVALID_FUNCTION, ERROR_CURRENT_DIRECTORY, the unnamed code 37
      // and every other code.
      return kPathOrFileAccessFailure;
  }
}

// The function-local static is built on the first call, so the lock exists for its first user
// whatever the initialisation order of globals elsewhere.
SpinLock& GuardLock() {
  static SpinLock lock;
  return lock;
}

}  // namespace mkpad
