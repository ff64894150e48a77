# Cross-compiling for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, so
# the 32-bit code (generator widths, size arithmetic, floating-point guard)
# can be tested on a 64-bit machine under qemu-i386.
#
# MKPAD_I686_PREFIX names an install prefix of i686 libraries built here,
# such as GoogleTest; MKPAD_QEMU_I386 the emulator that runs the tests (found
# on the PATH when not given).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(CMAKE_C_COMPILER NAMES i686-linux-gnu-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES i686-linux-gnu-g++ REQUIRED)

# Headers, libraries and packages come from the i686 trees only: the host's
# x86-64 GoogleTest must never be picked up.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu ${MKPAD_I686_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MKPAD_I686_PREFIX)

# Static executables need no i386 loader or libraries on the host: the
# emulator runs them as they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(MKPAD_QEMU_I386 NAMES qemu-i386 qemu-i386-static)
if(MKPAD_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MKPAD_QEMU_I386})
endif()
