/*
 * Replaces entries of the system-call table with functions that log their name, store what they
 * were passed and answer from one shared script. The constructor points `active` at its own script
 * before installing them, because most of them dereference it unchecked. Results pass through a
 * per-thread last-error value, which later calls overwrite even when they succeed. Since `active`
 * is a single pointer, only one ScriptedSystem can be in use at a time.
 */
#include "tests/scripted_system.h"

#include <cstring>

#include "support/output_channel.h"
#include "support/process.h"

namespace mkpad::testing {

namespace {

using namespace win;

SystemScript* active = nullptr;
thread_local DWORD last_error = 0;

template <typename T>
T Finish(const ScriptedCall& call, T success, T failure) {
  last_error = call.last_error;
  return call.succeeds ? success : failure;
}

HANDLE MKPAD_WINAPI CreateFileScripted(LPCSTR name, DWORD, DWORD share_mode,
                                       SECURITY_ATTRIBUTES*, DWORD disposition,
                                       DWORD, HANDLE) {
  active->calls.push_back("CreateFileA");
  active->file_name = name;
  active->share_mode = share_mode;
  active->creation_disposition = disposition;
  return Finish(active->create_file, kFileHandle, INVALID_HANDLE_VALUE);
}

DWORD MKPAD_WINAPI GetFileTypeScripted(HANDLE) {
  active->calls.push_back("GetFileType");
  // Type and error are scripted independently, so a test can pair any returned type with any error
  // code.
  last_error = active->file_type_error;
  return active->file_type;
}

DWORD MKPAD_WINAPI SetFilePointerScripted(HANDLE, LONG, LONG*, DWORD) {
  active->calls.push_back("SetFilePointer");
  return Finish<DWORD>(active->set_file_pointer, 0, 0xFFFFFFFFu);
}

BOOL MKPAD_WINAPI SetEndOfFileScripted(HANDLE) {
  active->calls.push_back("SetEndOfFile");
  return Finish<BOOL>(active->set_end_of_file, TRUE, FALSE);
}

BOOL MKPAD_WINAPI CloseHandleScripted(HANDLE) {
  active->calls.push_back("CloseHandle");
  return Finish<BOOL>(active->close_handle, TRUE, FALSE);
}

BOOL MKPAD_WINAPI WriteFileScripted(HANDLE handle, const void* buffer,
                                    DWORD size, DWORD* written, OVERLAPPED*) {
  const char* bytes = static_cast<const char*>(buffer);
  // Returns before the call log and last_error are touched, so error text shows up only in
  // error_bytes.
  if (handle == kErrorHandle) {
    active->error_bytes.append(bytes, size);
    *written = size;
    return TRUE;
  }
  const bool to_file = handle == kFileHandle;
  active->calls.push_back(to_file ? "WriteFile" : "WriteFile(output)");
  static const ScriptedCall kInFull;
  // The count is compared before this write is recorded: with file_writes_in_full = 2, the writes
  // that find 0 and 1 sizes stored succeed in full, and the third gets write_file.
  const ScriptedCall& call =
      !to_file ? active->write_output
      : active->file_write_sizes.size() < active->file_writes_in_full
          ? kInFull
          : active->write_file;
  if (to_file) active->file_write_sizes.push_back(size);
  // A scripted bytes_written must not exceed size, because that many bytes are read from buffer
  // below. A failing call reports and stores 0 whatever it says.
  const DWORD count = call.bytes_written.value_or(size);
  *written = call.succeeds ? count : 0;
  (to_file ? active->file_bytes : active->output_bytes).append(bytes, *written);
  if (!to_file) active->output_write_sizes.push_back(size);
  return Finish<BOOL>(call, TRUE, FALSE);
}

void MKPAD_WINAPI SetLastErrorScripted(DWORD code) { last_error = code; }
DWORD MKPAD_WINAPI GetLastErrorScripted() { return last_error; }
DWORD MKPAD_WINAPI GetTickCountScripted() { return active->tick_count; }

}  // namespace

ScriptedSystem::ScriptedSystem() : saved_handles_(Handles()) {
  active = &script_;
  SystemCalls& sys = Sys();
  sys.CreateFileA = CreateFileScripted;
  sys.GetFileType = GetFileTypeScripted;
  sys.SetFilePointer = SetFilePointerScripted;
  sys.SetEndOfFile = SetEndOfFileScripted;
  sys.CloseHandle = CloseHandleScripted;
  sys.WriteFile = WriteFileScripted;
  sys.SetLastError = SetLastErrorScripted;
  sys.GetLastError = GetLastErrorScripted;
  sys.GetTickCount = GetTickCountScripted;
  Handles().OutputHandle = kOutputHandle;
  Handles().ErrorHandle = kErrorHandle;
  ResetChannelList();
}

ScriptedSystem::~ScriptedSystem() {
  // Runs while `active` is still set and the scripted calls are installed; restore_ is destroyed
  // only after this body.
  ResetChannelList();
  Handles() = saved_handles_;
  active = nullptr;
}

}  // namespace mkpad::testing
