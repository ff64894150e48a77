#include "support/output_channel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>

#include "support/error_register.h"
#include "support/guard.h"
#include "support/spin_lock.h"

namespace mkpad {

using namespace win;

namespace {

constexpr size_t kLongestName = 255;

// The content goes to the file in pieces of at most this size, and its memory
// back to the system in units of this size (a huge page, and a whole number
// of pages on every system). Pieces this large keep the number of writes
// small; units this small let the file cache take memory while it is warm.
constexpr uintptr_t kWritePiece = uintptr_t{8} << 20;
constexpr uintptr_t kReleaseUnit = uintptr_t{2} << 20;

uintptr_t AlignDown(uintptr_t address, uintptr_t unit) {
  return address & ~(unit - 1);
}

enum class DeviceKind { kDisk, kOther };

struct OutputChannel {
  OutputChannel* next = nullptr;
  ChannelNumber number = 0;
  HANDLE handle = nullptr;
  DeviceKind kind = DeviceKind::kDisk;
  // Bytes written since the open emptied the file: its length, since no one
  // else may write it.
  uint64_t length = 0;
};

// Newest first; the first match wins.
OutputChannel* channel_list = nullptr;
SpinLock open_lock;
SpinLock channel_list_lock;

// Records come from the system's zero-filled global memory, through the
// system-call table like every other allocation the program makes.
OutputChannel* NewChannelRecord() {
  void* memory = Sys().GlobalAlloc(GPTR, sizeof(OutputChannel));
  return memory == nullptr ? nullptr : new (memory) OutputChannel{};
}

void FreeChannelRecord(OutputChannel* channel) {
  channel->~OutputChannel();
  Sys().GlobalFree(channel);
}

OutputChannel* FindChannel(ChannelNumber number) {
  std::lock_guard lock(channel_list_lock);
  for (OutputChannel* channel = channel_list; channel != nullptr;
       channel = channel->next) {
    if (channel->number == number) return channel;
  }
  return nullptr;
}

void AddChannel(OutputChannel* channel) {
  std::lock_guard lock(channel_list_lock);
  channel->next = channel_list;
  channel_list = channel;
}

// False when the record is no longer in the list.
bool RemoveChannel(const OutputChannel* channel) {
  std::lock_guard lock(channel_list_lock);
  for (OutputChannel** link = &channel_list; *link != nullptr;
       link = &(*link)->next) {
    if (*link == channel) {
      *link = channel->next;
      return true;
    }
  }
  return false;
}

// Undoes a partial open and records why it failed. Every lock is free before
// the number is recorded, since a fatal number ends the process there.
void FailOpen(std::unique_lock<SpinLock>& open_hold, OutputChannel* channel,
              ErrorNumber number, DWORD system_error) {
  if (channel != nullptr) {
    if (channel->handle != nullptr) {
      GuardedSystemCall(Sys().CloseHandle, channel->handle);
    }
    RemoveChannel(channel);
    FreeChannelRecord(channel);
  }
  open_hold.unlock();
  RecordError(number, system_error);
}

}  // namespace

void OpenOutputChannel(ChannelNumber number, std::string_view name,
                       int32_t /*record_length*/) {
  std::unique_lock open_hold(open_lock);
  std::array<char, kLongestName + 1> file_name{};
  const size_t length = std::min(name.size(), kLongestName);
  bool has_wildcard = false;
  for (size_t i = 0; i < length; ++i) {
    file_name[i] = name[i];
    has_wildcard |= name[i] == '*' || name[i] == '?';
  }
  if (length == 0 || has_wildcard)
    return FailOpen(open_hold, nullptr, kBadFileName, 0);
  if (number < 0) return FailOpen(open_hold, nullptr, kBadChannelNumber, 0);
  if (FindChannel(number) != nullptr) {
    return FailOpen(open_hold, nullptr, kChannelAlreadyOpen, 0);
  }
  OutputChannel* channel = NewChannelRecord();
  if (channel == nullptr) return FailOpen(open_hold, nullptr, kOutOfMemory, 0);
  AddChannel(channel);

  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = nullptr;
  security.bInheritHandle = TRUE;
  // OPEN_ALWAYS on an existing file succeeds and still leaves
  // ERROR_ALREADY_EXISTS behind, so only the handle tells failure.
  const auto created = GuardedSystemCall(
      Sys().CreateFileA, file_name.data(), GENERIC_WRITE, DWORD{0}, &security,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, HANDLE{nullptr});
  if (created.result == INVALID_HANDLE_VALUE) {
    return FailOpen(open_hold, channel, created.error, created.system_error);
  }
  channel->number = number;
  channel->handle = created.result;
  channel->kind = DeviceKind::kDisk;

  const auto type = GuardedSystemCall(Sys().GetFileType, channel->handle);
  // FILE_TYPE_UNKNOWN with a last error is a failed call, not a kind of
  // file: taking the file for a device would leave it unemptied, its old
  // bytes behind the new ones.
  if (type.result == FILE_TYPE_UNKNOWN && type.failed) {
    return FailOpen(open_hold, channel, type.error, type.system_error);
  }
  if (type.result != FILE_TYPE_DISK) channel->kind = DeviceKind::kOther;

  if (channel->kind == DeviceKind::kDisk) {
    LONG high = 0;
    const auto moved = GuardedSystemCall(Sys().SetFilePointer, channel->handle,
                                         LONG{0}, &high, FILE_BEGIN);
    if (moved.failed) {
      return FailOpen(open_hold, channel, moved.error, moved.system_error);
    }
    const auto ended = GuardedSystemCall(Sys().SetEndOfFile, channel->handle);
    if (ended.failed) {
      return FailOpen(open_hold, channel, ended.error, ended.system_error);
    }
  }
}

void WriteChannel(ChannelNumber number, ByteString content) {
  OutputChannel* channel = FindChannel(number);
  if (channel == nullptr) return RecordError(kBadChannelNumber);
  if (content.empty()) return;
  // Addresses as numbers: a boundary may lie outside the string.
  const auto address = [](const uint8_t* bytes) {
    return reinterpret_cast<uintptr_t>(bytes);
  };
  const uint8_t* next = content.data();
  const uint8_t* const end = next + content.size();
  // Memory goes back in whole units; the parts before the first boundary and
  // after the last go with the string.
  uintptr_t unreleased =
      AlignDown(address(next) + kReleaseUnit - 1, kReleaseUnit);
  if (channel->kind == DeviceKind::kDisk) {
    // Space taken for the whole content at once: on Linux a file refilled
    // after emptying otherwise has its blocks allocated late, which makes its
    // close start writing the whole file back and the next emptying wait for
    // that. A refusal costs only that speed, so it is not recorded.
    FILE_ALLOCATION_INFO reservation{};
    reservation.AllocationSize.QuadPart =
        static_cast<int64_t>(channel->length + content.size());
    GuardedSystemCall(Sys().SetFileInformationByHandle, channel->handle,
                      FileAllocationInfo, &reservation,
                      DWORD{sizeof(reservation)});
  }
  while (next < end) {
    // Pieces end on unit boundaries, so every written unit can go back.
    const uintptr_t to_boundary =
        kWritePiece - (address(next) & (kReleaseUnit - 1));
    const auto size = static_cast<DWORD>(
        std::min<uintptr_t>(address(end) - address(next), to_boundary));
    DWORD written = 0;
    const auto wrote = GuardedSystemCall(Sys().WriteFile, channel->handle, next,
                                         size, &written, nullptr);
    channel->length += written;
    if (wrote.failed) return RecordError(wrote.error, wrote.system_error);
    if (written < size) {
      return RecordError(channel->kind == DeviceKind::kDisk ? kDiskFull
                                                            : kDeviceFailure);
    }
    next += size;
    const uintptr_t written_units = AlignDown(address(next), kReleaseUnit);
    if (written_units > unreleased) {
      // Nothing reads these bytes again; a refusal only keeps the memory
      // until the string is freed.
      Sys().DiscardVirtualMemory(reinterpret_cast<PVOID>(unreleased),
                                 written_units - unreleased);
      unreleased = written_units;
    }
  }
}

void CloseChannel(ChannelNumber number) {
  OutputChannel* channel = FindChannel(number);
  if (channel == nullptr) return;
  ErrorNumber first_failure = 0;
  DWORD first_system_error = 0;
  auto note = [&](ErrorNumber error, DWORD system_error) {
    if (first_failure == 0) {
      first_failure = error;
      first_system_error = system_error;
    }
  };
  if (!RemoveChannel(channel)) note(kChannelListDamaged, 0);
  if (channel->kind == DeviceKind::kDisk) {
    const auto ended = GuardedSystemCall(Sys().SetEndOfFile, channel->handle);
    if (ended.failed) note(ended.error, ended.system_error);
  }
  const auto closed = GuardedSystemCall(Sys().CloseHandle, channel->handle);
  if (closed.failed) note(closed.error, closed.system_error);
  FreeChannelRecord(channel);
  if (first_failure != 0) RecordError(first_failure, first_system_error);
}

bool ChannelIsOpen(ChannelNumber number) {
  return FindChannel(number) != nullptr;
}

void ResetChannelList() {
  channel_list = nullptr;
  open_lock.Reset();
  channel_list_lock.Reset();
}

}  // namespace mkpad
