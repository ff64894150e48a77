// A byte string with an explicit length, held in an OLE Automation byte
// string. An allocation that fails leaves the string empty.
#ifndef MKPAD_SUPPORT_BYTE_STRING_H_
#define MKPAD_SUPPORT_BYTE_STRING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace mkpad {

// Not thread-safe.
class ByteString {
 public:
  ByteString() = default;
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  ByteString(ByteString&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  ByteString& operator=(ByteString&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~ByteString() { Release(); }

  // A string of `size` bytes whose contents are left as allocated; the empty
  // string when the memory cannot be had. A size above 2^31 - 1 never
  // allocates.
  static ByteString Allocate(uint32_t size);
  // A copy of `text`; the empty string when the memory cannot be had.
  static ByteString CopyOf(std::string_view text);

  // True when the string holds no bytes.
  bool empty() const { return size_ == 0; }
  uint32_t size() const { return size_; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  std::span<uint8_t> bytes() { return {data_, size_}; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data_), size_};
  }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_BYTE_STRING_H_
