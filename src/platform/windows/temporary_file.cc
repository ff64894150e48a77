#include "platform/temporary_file.h"

#include <windows.h>

namespace mkpad {

// Under the user's temporary folder: the C run-time's tmpfile puts its file
// in the root of the current drive, where a user seldom may write.
std::FILE* OpenTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  wchar_t path[MAX_PATH];
  if (GetTempFileNameW(folder, L"pck", 0, path) == 0) return nullptr;
  // "D": deleted when closed, as tmpfile's is.
  std::FILE* file = _wfopen(path, L"w+bD");
  if (file == nullptr) DeleteFileW(path);
  return file;
}

bool SeekTemporaryFile(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace mkpad
