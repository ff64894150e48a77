// What failed in a check, and why: the one type padcheck's stages give back
// for a failure, from a read at the source to the map kept at the top. OK,
// or a failure of a kind, with the reason in the words printed after the
// file's name (the system's, where it gave one). A value: copies may go to
// other threads.
#ifndef MKPAD_CHECK_CHECK_STATUS_H_
#define MKPAD_CHECK_CHECK_STATUS_H_

#include <string>
#include <utility>

namespace mkpad {

class [[nodiscard]] CheckStatus {
 public:
  enum class Code {
    kOk,
    kUnreadable,   // a read or an open failed, or the file changed meanwhile
    kNoMapSpace,   // the map's ranges could not be kept or read back
    kNoResources,  // out of memory, or no thread to be had where one must
  };

  // OK.
  CheckStatus() = default;
  static CheckStatus Unreadable(std::string why) {
    return {Code::kUnreadable, std::move(why)};
  }
  static CheckStatus NoMapSpace(std::string why) {
    return {Code::kNoMapSpace, std::move(why)};
  }
  static CheckStatus NoResources(std::string why) {
    return {Code::kNoResources, std::move(why)};
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  // Empty when OK.
  const std::string& why() const { return why_; }

  friend bool operator==(const CheckStatus&, const CheckStatus&) = default;

 private:
  CheckStatus(Code code, std::string why) : code_(code), why_(std::move(why)) {}

  Code code_ = Code::kOk;
  std::string why_;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_CHECK_STATUS_H_
