# Cross-compiling for big-endian 64-bit IBM Z Linux with Debian's
# g++-s390x-linux-gnu, tested under qemu-s390x: the one big-endian target
# both Debian's cross compilers and qemu-user serve.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MKPAD_LINUX_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
