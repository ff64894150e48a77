#include "platform/check_input.h"

namespace mkpad {

// POSIX streams never translate.
std::FILE* BinaryStandardInput() { return stdin; }

}  // namespace mkpad
