// The program's own globals. The run-time owns their storage so that
// start-up can clear them before the run begins.
#ifndef MKPAD_SUPPORT_PROGRAM_GLOBALS_H_
#define MKPAD_SUPPORT_PROGRAM_GLOBALS_H_

#include <cstdint>

namespace mkpad {

// The generator's seed: zero at start-up, set once per run before the
// content is made. A global, not an argument: MakePadContent takes only the
// count, and start-up clears the seed with the rest of the run-time state.
// Written by ResetRunTimeState (0), MainRoutine and tests; read by
// MakePadContent and tests.
extern uint32_t PadSeed;

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_PROGRAM_GLOBALS_H_
