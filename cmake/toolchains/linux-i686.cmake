# Cross-compiling for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, so
# the 32-bit code (generator widths, size arithmetic, floating-point guard)
# can be tested on a 64-bit machine under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MKPAD_LINUX_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
