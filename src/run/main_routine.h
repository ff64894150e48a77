// The program's job: read the size, seed the generator, make the content,
// write "pad.txt" and report what was written.
#ifndef MKPAD_RUN_MAIN_ROUTINE_H_
#define MKPAD_RUN_MAIN_ROUTINE_H_

#include <cstdint>

#include "platform/win32.h"

namespace mkpad {

inline constexpr int32_t DefaultPadSize = 1048576;

// 0 when the file was written whole and the report line went out; 1, with a
// line on standard error, when anything of that failed.
int32_t MainRoutine(win::HINSTANCE instance, win::HINSTANCE previous,
                    const char* command_tail, int32_t show_value);

}  // namespace mkpad

#endif  // MKPAD_RUN_MAIN_ROUTINE_H_
