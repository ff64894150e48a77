#include "support/byte_string.h"

#include <cstring>

#include "support/system_calls.h"

namespace mkpad {

namespace {
constexpr uint32_t kLargestString = 0x7FFFFFFFu;
}  // namespace

ByteString ByteString::Allocate(uint32_t size) {
  ByteString string;
  // Sizes past the signed 32-bit range are refused here as well as by the
  // system, so that a negative count never becomes a 4 GiB allocation.
  if (size == 0 || size > kLargestString) return string;
  win::BSTR block = Sys().SysAllocStringByteLen(nullptr, size);
  if (block == nullptr) return string;
  string.data_ = reinterpret_cast<uint8_t*>(block);
  string.size_ = size;
  return string;
}

ByteString ByteString::CopyOf(std::string_view text) {
  if (text.size() > kLargestString) return {};
  ByteString string = Allocate(static_cast<uint32_t>(text.size()));
  if (!string.empty()) std::memcpy(string.data_, text.data(), text.size());
  return string;
}

void ByteString::Release() {
  if (data_ != nullptr) Sys().SysFreeString(reinterpret_cast<win::BSTR>(data_));
  data_ = nullptr;
  size_ = 0;
}

}  // namespace mkpad
