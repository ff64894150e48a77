// The subset of the Win32 API that mkpad calls, in a namespace of its own.
// On Windows the names are the real API; elsewhere they are declared here and
// implemented by the stand-in under posix/, which follows what the program
// relies on from each call: its arguments, results and last-error codes.
//
// Code uses the Windows names unqualified (after `using namespace win;`):
// on Windows the constants are the SDK's macros, elsewhere the constants below.
#ifndef MKPAD_PLATFORM_WIN32_H_
#define MKPAD_PLATFORM_WIN32_H_

#include <cstdint>
#include <string_view>

#include "platform/system_call_rows.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#define MKPAD_WINAPI WINAPI

namespace mkpad::win {

using ::BOOL;
using ::BSTR;
using ::CONSOLE_CURSOR_INFO;
using ::DWORD;
using ::HANDLE;
using ::HGLOBAL;
using ::HINSTANCE;
using ::HMODULE;
using ::HRESULT;
using ::LONG;
using ::LPCSTR;
using ::LPSTR;
using ::LPVOID;
using ::OSVERSIONINFOA;
using ::PHANDLER_ROUTINE;
using ::PVOID;
using ::SECURITY_ATTRIBUTES;
using ::SIZE_T;
using ::STARTUPINFOA;
using ::UINT;

// The functions: one for each row of the system-call table.
#define MKPAD_USING_ROW(name, ...) using ::name;
MKPAD_SYSTEM_CALLS(MKPAD_USING_ROW)
#undef MKPAD_USING_ROW

inline constexpr std::string_view kNativeLineEnd = "\r\n";

}  // namespace mkpad::win

#else  // !_WIN32

#define MKPAD_WINAPI

namespace mkpad::win {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using HRESULT = int32_t;
using HANDLE = void*;
using HGLOBAL = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using LPVOID = void*;
using PVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using SIZE_T = uintptr_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct CONSOLE_CURSOR_INFO {
  DWORD dwSize;
  BOOL bVisible;
};

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

struct OVERLAPPED;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrl_type);

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline const HANDLE INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

inline constexpr DWORD ENABLE_PROCESSED_INPUT = 0x1;
inline constexpr DWORD ENABLE_LINE_INPUT = 0x2;
inline constexpr DWORD ENABLE_ECHO_INPUT = 0x4;
inline constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x1;
inline constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x2;

inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_BREAK_EVENT = 1;
inline constexpr DWORD CTRL_CLOSE_EVENT = 2;
inline constexpr DWORD CTRL_LOGOFF_EVENT = 5;
inline constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
inline constexpr DWORD STARTF_USESTDHANDLES = 0x100;
inline constexpr DWORD SW_SHOWDEFAULT = 10;

inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;
inline constexpr UINT GPTR = 0x40;

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_ARENA_TRASHED = 7;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_BLOCK = 9;
inline constexpr DWORD ERROR_BAD_ENVIRONMENT = 10;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_ACCESS = 12;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_CURRENT_DIRECTORY = 16;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_BAD_UNIT = 20;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_BAD_COMMAND = 22;
inline constexpr DWORD ERROR_CRC = 23;
inline constexpr DWORD ERROR_BAD_LENGTH = 24;
inline constexpr DWORD ERROR_SEEK = 25;
inline constexpr DWORD ERROR_NOT_DOS_DISK = 26;
inline constexpr DWORD ERROR_SECTOR_NOT_FOUND = 27;
inline constexpr DWORD ERROR_OUT_OF_PAPER = 28;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_WRONG_DISK = 34;
inline constexpr DWORD ERROR_SHARING_BUFFER_EXCEEDED = 36;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_NO_DATA = 232;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// One declaration for each row of system_call_rows.h, for the stand-in.

// kernel32
HANDLE GetStdHandle(DWORD std_handle);
HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode,
                   SECURITY_ATTRIBUTES* security_attributes,
                   DWORD creation_disposition, DWORD flags_and_attributes,
                   HANDLE template_file);
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
BOOL SetConsoleMode(HANDLE console, DWORD mode);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler_routine, BOOL add);
BOOL GetConsoleCursorInfo(HANDLE console, CONSOLE_CURSOR_INFO* info);
BOOL SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info);
BOOL GetVersionExA(OSVERSIONINFOA* version_information);
void GetStartupInfoA(STARTUPINFOA* startup_info);
LPSTR GetCommandLineA();
HMODULE GetModuleHandleA(LPCSTR module_name);
DWORD TlsAlloc();
LPVOID TlsGetValue(DWORD tls_index);
BOOL TlsSetValue(DWORD tls_index, LPVOID value);
BOOL TlsFree(DWORD tls_index);
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL memory);
BOOL CloseHandle(HANDLE object);
[[noreturn]] void ExitProcess(UINT exit_code);
UINT SetErrorMode(UINT mode);
void SetLastError(DWORD error_code);
DWORD GetLastError();
DWORD GetFileType(HANDLE file);
DWORD SetFilePointer(HANDLE file, LONG distance_to_move,
                     PLONG distance_to_move_high, DWORD move_method);
BOOL SetEndOfFile(HANDLE file);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write,
               LPDWORD bytes_written, OVERLAPPED* overlapped);
DWORD GetTickCount();

// ole32
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// oleaut32
BSTR SysAllocStringByteLen(LPCSTR source, UINT length);
void SysFreeString(BSTR string);

inline constexpr std::string_view kNativeLineEnd = "\n";

}  // namespace mkpad::win

#endif  // _WIN32

namespace mkpad::win {

// Called first thing in main: hands the stand-in the program's arguments and
// prepares the process the way Windows would start it. Does nothing on
// Windows, where the system already did.
void StartPlatform(int argc, char** argv);

}  // namespace mkpad::win

#endif  // MKPAD_PLATFORM_WIN32_H_
