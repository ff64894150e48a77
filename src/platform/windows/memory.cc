#include "platform/win32.h"

namespace mkpad::win {

DWORD DiscardVirtualMemory(PVOID address, SIZE_T size) {
  if (::VirtualAlloc(address, size, MEM_RESET, PAGE_READWRITE) == nullptr) {
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

}  // namespace mkpad::win
