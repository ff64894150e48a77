# Cross-compiling for 64-bit Windows (PE32+, x86-64) with Debian's mingw-w64.
#
# The -posix compilers use the winpthreads thread model, so std::thread and
# std::mutex work; the top CMakeLists links everything statically, so the
# executable needs only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MKPAD_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
