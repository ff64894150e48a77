// File names as padcheck prints them, one line per file whatever the name.
#ifndef MKPAD_CHECK_NAME_QUOTING_H_
#define MKPAD_CHECK_NAME_QUOTING_H_

#include <string>
#include <string_view>

namespace mkpad {

// `name` unchanged when it holds no control byte and no single quote;
// otherwise quoted the way a POSIX shell reads it back, control bytes written
// $'\n' or $'\033' (so "a", line feed, "b" prints as 'a'$'\n''b'). A quoted
// name always holds a single quote and a plain one never does, so no name
// passes for another, and none can start a line of its own.
std::string QuotedName(std::string_view name);

}  // namespace mkpad

#endif  // MKPAD_CHECK_NAME_QUOTING_H_
