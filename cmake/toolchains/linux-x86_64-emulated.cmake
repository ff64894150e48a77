# The x86-64 Linux build with its tests run under qemu-x86_64, so that they
# can run on emulated processors older than this machine's (QEMU_CPU=Nehalem:
# SSE2 but no AVX; Haswell: AVX2 but no AVX-512).
#
# Every executable is marked after linking: byte 15 of its ELF header (EI_PAD,
# which the kernel and qemu ignore) becomes 'M'. `scripts/qemu_user.sh run
# x86_64` hands only marked programs to qemu, so the test scripts, the shell
# and CTest itself keep running on the real processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(CMAKE_C_COMPILER NAMES x86_64-linux-gnu-gcc gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES x86_64-linux-gnu-g++ g++ REQUIRED)

# Link steps run without a shell, so the mark comes from a file.
file(WRITE ${CMAKE_BINARY_DIR}/elf_mark M)
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>"
    "dd if=${CMAKE_BINARY_DIR}/elf_mark of=<TARGET> bs=1 seek=15 conv=notrunc status=none")

include(${CMAKE_CURRENT_LIST_DIR}/qemu-emulator.cmake)
