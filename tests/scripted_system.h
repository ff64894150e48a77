// A scripted stand-in for the file and standard-output calls: tests say what
// each call returns and which last-error code it leaves, and read back what
// was written and in which order the calls came.
#ifndef MKPAD_TESTS_SCRIPTED_SYSTEM_H_
#define MKPAD_TESTS_SCRIPTED_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/system_calls.h"

namespace mkpad::testing {

inline win::HANDLE const kFileHandle = reinterpret_cast<win::HANDLE>(0x1000);
inline win::HANDLE const kOutputHandle = reinterpret_cast<win::HANDLE>(0x2000);
inline win::HANDLE const kErrorHandle = reinterpret_cast<win::HANDLE>(0x3000);

// What one scripted call does: its last-error code and, for WriteFile, how
// many bytes it claims to have written (all of them when unset).
struct ScriptedCall {
  win::DWORD last_error = 0;
  bool succeeds = true;
  std::optional<win::DWORD> bytes_written;
};

struct SystemScript {
  ScriptedCall create_file;
  win::DWORD file_type = 1;        // FILE_TYPE_DISK
  win::DWORD file_type_error = 0;  // the last error GetFileType leaves
  ScriptedCall set_file_pointer;
  ScriptedCall set_end_of_file;
  ScriptedCall close_handle;
  ScriptedCall write_file;  // writes to kFileHandle
  // Writes to kFileHandle that succeed in full before `write_file` applies.
  unsigned file_writes_in_full = 0;
  ScriptedCall write_output;  // writes to kOutputHandle
  win::DWORD tick_count = 0x12345678;

  // Filled in by the calls.
  std::vector<std::string> calls;
  std::string file_name;
  win::DWORD share_mode = 0xFFFFFFFFu;
  win::DWORD creation_disposition = 0;
  std::string file_bytes;
  std::string output_bytes;
  std::string error_bytes;
  std::vector<win::DWORD> output_write_sizes;
  std::vector<win::DWORD> file_write_sizes;
};

// Which scripted call a table of cases changes.
using ScriptedStep = ScriptedCall SystemScript::*;

// Installs the script's calls in the system-call table for the life of the
// object, and sets the standard handles to the scripted ones.
class ScriptedSystem {
 public:
  ScriptedSystem();
  ~ScriptedSystem();
  ScriptedSystem(const ScriptedSystem&) = delete;
  ScriptedSystem& operator=(const ScriptedSystem&) = delete;

  SystemScript& script() { return script_; }

 private:
  ScopedSystemCalls restore_;
  StandardHandles saved_handles_;
  SystemScript script_;
};

}  // namespace mkpad::testing

#endif  // MKPAD_TESTS_SCRIPTED_SYSTEM_H_
