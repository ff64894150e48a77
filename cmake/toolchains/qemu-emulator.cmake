# MKPAD_QEMU: the qemu-user emulator that runs the tests of a build this
# machine cannot run itself, fetched by `scripts/qemu_user.sh fetch ARCH DIR`.
# Its version is checked here and a refused one stops the configuration.
# Without it the tests are not built: no other emulator is looked for.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MKPAD_QEMU)
if(MKPAD_QEMU)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../../scripts/qemu_user.sh check
            ${MKPAD_QEMU}
    RESULT_VARIABLE mkpad_qemu_refused
    OUTPUT_QUIET
    ERROR_VARIABLE mkpad_qemu_reason)
  if(mkpad_qemu_refused)
    message(FATAL_ERROR "MKPAD_QEMU=${MKPAD_QEMU}: ${mkpad_qemu_reason}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MKPAD_QEMU})
else()
  message(STATUS "No MKPAD_QEMU given: the tests are not built "
                 "(scripts/qemu_user.sh fetch ARCH DIR fetches one)")
endif()
