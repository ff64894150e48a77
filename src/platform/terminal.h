// The terminal a progress line is drawn on.
#ifndef MKPAD_PLATFORM_TERMINAL_H_
#define MKPAD_PLATFORM_TERMINAL_H_

#include <cstddef>

namespace mkpad {

// The columns of the terminal (console) on standard error; 80 when it does
// not say.
size_t StandardErrorColumns();

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_TERMINAL_H_
