# Shared by the mingw-w64 toolchain files, which set MKPAD_MINGW_TRIPLE first.

find_program(CMAKE_C_COMPILER NAMES ${MKPAD_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MKPAD_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MKPAD_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${MKPAD_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${MKPAD_MINGW_TRIPLE}-ranlib)

# Headers and libraries come from the target's own tree only; programs (the
# build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MKPAD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables are run under Wine when CMake or CTest needs to run one.
find_program(MKPAD_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(MKPAD_WINE64 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MKPAD_WINE64})
endif()
