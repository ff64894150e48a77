# Shared by the Linux cross toolchain files, which set CMAKE_SYSTEM_PROCESSOR
# and MKPAD_LINUX_TRIPLE first: Debian's cross compilers (g++-TRIPLE), static
# executables, and the emulator that runs the tests.
#
# MKPAD_TARGET_PREFIX names an install prefix of libraries built here for the
# target, such as GoogleTest.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${MKPAD_LINUX_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MKPAD_LINUX_TRIPLE}-g++ REQUIRED)

# Headers, libraries and packages come from the target's trees only: the
# host's x86-64 GoogleTest must never be picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${MKPAD_LINUX_TRIPLE} ${MKPAD_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MKPAD_LINUX_TRIPLE
     MKPAD_TARGET_PREFIX)

# Static executables need no loader or libraries of the target on the host:
# the emulator runs them as they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

include(${CMAKE_CURRENT_LIST_DIR}/qemu-emulator.cmake)
