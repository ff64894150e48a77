#include "support/program_globals.h"

namespace mkpad {

uint32_t PadSeed = 0;

}  // namespace mkpad
