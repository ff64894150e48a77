// What the user is told on standard error when something fails:
// "mkpad: <what failed>: <why>".
#ifndef MKPAD_SUPPORT_DIAGNOSTICS_H_
#define MKPAD_SUPPORT_DIAGNOSTICS_H_

#include <string>
#include <string_view>

#include "support/error_register.h"

namespace mkpad {

// Plain words for an error number, and for the Win32 code behind it when
// there is one (that says more: a sharing violation and a read-only file
// both map to "access denied").
std::string DescribeError(ErrorNumber number, win::DWORD system_error);

// Writes "mkpad: what: why (error N)" and a line end to standard error.
// A failure to write it is ignored: there is nowhere else to say it.
void ReportFailure(std::string_view what, ErrorNumber number,
                   win::DWORD system_error);
void ReportFailure(std::string_view what, std::string_view why);

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_DIAGNOSTICS_H_
