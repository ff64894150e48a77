// Every error number the program records, each named once with the words a
// failure line gives for it.
#ifndef MKPAD_SUPPORT_ERROR_NUMBERS_H_
#define MKPAD_SUPPORT_ERROR_NUMBERS_H_

#include <cstdint>
#include <string_view>

namespace mkpad {

using ErrorNumber = uint8_t;

// An error number with its words; it stands for the number wherever one is
// expected (RecordError(kDiskFull), error == kDiskFull).
struct NamedError {
  ErrorNumber number;
  std::string_view words;
  constexpr operator ErrorNumber() const { return number; }
};

inline constexpr NamedError kInvalidArgument{5, "invalid argument"};
inline constexpr NamedError kOutOfMemory{7, "out of memory"};
inline constexpr NamedError kInternalFailure{51, "internal failure"};
inline constexpr NamedError kBadChannelNumber{52, "bad channel number"};
inline constexpr NamedError kFileNotFound{53, "file not found"};
inline constexpr NamedError kChannelAlreadyOpen{55, "channel already open"};
inline constexpr NamedError kDeviceFailure{57, "device input/output failure"};
inline constexpr NamedError kDiskFull{61, "disk full"};
inline constexpr NamedError kEndOfFile{62, "end of file"};
inline constexpr NamedError kBadFileName{64, "bad file name"};
inline constexpr NamedError kTooManyFiles{67, "too many files"};
inline constexpr NamedError kDeviceUnavailable{68, "device unavailable"};
inline constexpr NamedError kAccessDenied{70, "access denied"};
inline constexpr NamedError kDriveNotReady{71, "drive not ready"};
inline constexpr NamedError kDiskMediaFailure{72, "disk media failure"};
inline constexpr NamedError kNotSameDevice{74, "not the same device"};
inline constexpr NamedError kPathOrFileAccessFailure{
    75, "path or file access failure"};
inline constexpr NamedError kPathNotFound{76, "path not found"};
inline constexpr NamedError kSystemMemoryFailure{241, "system memory failure"};
inline constexpr NamedError kChannelListDamaged{242, "channel list damaged"};

// Numbers from here up end the process at once.
inline constexpr ErrorNumber kFirstFatalError = 241;

inline constexpr NamedError kNamedErrors[] = {
    kInvalidArgument,
    kOutOfMemory,
    kInternalFailure,
    kBadChannelNumber,
    kFileNotFound,
    kChannelAlreadyOpen,
    kDeviceFailure,
    kDiskFull,
    kEndOfFile,
    kBadFileName,
    kTooManyFiles,
    kDeviceUnavailable,
    kAccessDenied,
    kDriveNotReady,
    kDiskMediaFailure,
    kNotSameDevice,
    kPathOrFileAccessFailure,
    kPathNotFound,
    kSystemMemoryFailure,
    kChannelListDamaged,
};

// The words for `number`; empty for a number the program never records.
constexpr std::string_view ErrorNumberWords(ErrorNumber number) {
  for (const NamedError& named : kNamedErrors) {
    if (named.number == number) return named.words;
  }
  return {};
}

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_ERROR_NUMBERS_H_
