# Cross-compiling for 32-bit Windows (PE32, i386) with Debian's mingw-w64.
#
# The -posix compilers use the winpthreads thread model, so std::thread and
# std::mutex work; the top CMakeLists links everything statically, so the
# executable needs only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MKPAD_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
