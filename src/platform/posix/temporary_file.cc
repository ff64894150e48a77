#include "platform/temporary_file.h"

namespace mkpad {

std::FILE* OpenTemporaryFile() { return std::tmpfile(); }

}  // namespace mkpad
