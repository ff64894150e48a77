// How padcheck reads what is not a regular file on disk.
#ifndef MKPAD_PLATFORM_CHECK_INPUT_H_
#define MKPAD_PLATFORM_CHECK_INPUT_H_

#include <cstdio>

namespace mkpad {

// Standard input giving its bytes as they are: no line ends translated, no
// byte taken for the end of the text.
std::FILE* BinaryStandardInput();

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_CHECK_INPUT_H_
