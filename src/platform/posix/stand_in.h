// What the pieces of the POSIX stand-in share: handles as file descriptors,
// and the thread's last-error code.
#ifndef MKPAD_PLATFORM_POSIX_STAND_IN_H_
#define MKPAD_PLATFORM_POSIX_STAND_IN_H_

#include "platform/win32.h"

namespace mkpad::win::posix {

// A handle is its descriptor plus one, so that neither 0 (null) nor -1
// (INVALID_HANDLE_VALUE) names a descriptor.
HANDLE HandleFromDescriptor(int fd);
// The descriptor behind a handle, or -1 for null, invalid or foreign values.
int DescriptorFromHandle(HANDLE handle);

// The Win32 code that Windows gives where POSIX gives `error_number`.
DWORD Win32ErrorFromErrno(int error_number);
// Sets the last-error code from errno and returns `result` for chaining.
template <typename T>
T FailWithErrno(T result);

}  // namespace mkpad::win::posix

#endif  // MKPAD_PLATFORM_POSIX_STAND_IN_H_
