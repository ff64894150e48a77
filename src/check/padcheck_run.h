// The padcheck command: checks each named file and reports one line apiece.
#ifndef MKPAD_CHECK_PADCHECK_RUN_H_
#define MKPAD_CHECK_PADCHECK_RUN_H_

#include <ostream>
#include <span>
#include <string>

namespace mkpad {

// Exit codes, the worst one of the run wins.
inline constexpr int kAllIntact = 0;
inline constexpr int kSomeNotIntact = 1;
inline constexpr int kTrouble = 2;  // a usage error or an unreadable file

// `arguments` excludes the program name. Reports go to `out`, one line per
// readable file; problems go to `err` as "padcheck: what: why". Names are
// printed as QuotedName gives them. When `err_is_terminal`, a check that
// runs longer than a second shows a progress line there, cleared at its end.
int RunPadCheck(std::span<const std::string> arguments, std::ostream& out,
                std::ostream& err, bool err_is_terminal = false);

}  // namespace mkpad

#endif  // MKPAD_CHECK_PADCHECK_RUN_H_
