# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu,
# tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MKPAD_LINUX_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
