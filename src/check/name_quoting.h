// File names as padcheck prints them, one line per file whatever the name.
#ifndef MKPAD_CHECK_NAME_QUOTING_H_
#define MKPAD_CHECK_NAME_QUOTING_H_

#include <string>
#include <string_view>

namespace mkpad {

// `name` unchanged when it holds no control character and no single quote;
// otherwise quoted the way a POSIX shell reads it back, control characters
// written $'\n' or $'\033', byte by byte (so "a", line feed, "b" prints as
// 'a'$'\n''b'). Control characters are C0, DEL and C1 (U+0080 to U+009F in
// UTF-8, or a byte 0x80 to 0x9F outside any UTF-8 sequence). A quoted
// name always holds a single quote and a plain one never does, so no name
// passes for another, and none can start a line of its own.
std::string QuotedName(std::string_view name);

}  // namespace mkpad

#endif  // MKPAD_CHECK_NAME_QUOTING_H_
