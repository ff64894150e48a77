#include "support/output_channel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <utility>

#include "support/error_register.h"
#include "support/guard.h"
#include "support/spin_lock.h"

namespace mkpad {

using namespace win;

namespace {

constexpr size_t kLongestName = 255;

enum class DeviceKind { kDisk, kOther };

struct OutputChannel {
  OutputChannel* next = nullptr;
  ChannelNumber number = 0;
  HANDLE handle = nullptr;
  DeviceKind kind = DeviceKind::kDisk;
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

namespace {

// One piece at the channel's position; false (after recording why) when the
// system refused it or took only part of it.
bool WritePiece(OutputChannel& channel, std::span<const uint8_t> piece) {
  const auto size = static_cast<DWORD>(piece.size());
  DWORD written = 0;
  const auto wrote = GuardedSystemCall(Sys().WriteFile, channel.handle,
                                       piece.data(), size, &written, nullptr);
  if (wrote.failed) {
    RecordError(wrote.error, wrote.system_error);
    return false;
  }
  if (written < size) {
    RecordError(channel.kind == DeviceKind::kDisk ? kDiskFull : kDeviceFailure);
    return false;
  }
  return true;
}

// The bytes of a string in one piece.
class WholeString final : public PieceSource {
 public:
  explicit WholeString(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::span<const uint8_t> NextPiece() override {
    return std::exchange(bytes_, {});
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

void WriteChannel(ChannelNumber number, PieceSource& content) {
  OutputChannel* channel = FindChannel(number);
  if (channel == nullptr) return RecordError(kBadChannelNumber);
  for (auto piece = content.NextPiece(); !piece.empty();
       piece = content.NextPiece()) {
    // A failed piece ends the write there, as one whole write would end.
    if (!WritePiece(*channel, piece)) return;
  }
}

void WriteChannel(ChannelNumber number, std::string_view bytes) {
  WholeString whole(
      {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  WriteChannel(number, whole);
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
