# Included by CTest when it reads the tests (see mkpad_add_case_tests in
# tests/CMakeLists.txt): asks an end-to-end script for its cases (--list)
# and adds one test per case, run as --case NAME, so that CTest counts and
# shows each case, a skipped one (exit code 77) as skipped. Each test has
# the script's labels and those the script gives the case (after a tab in
# its listing). When the script cannot list them (a program not built yet,
# say), one test runs the whole script and shows why.
#
# Set by the includer: case_tests_name, case_tests_command (the script and
# its interpreter), case_tests_arguments, case_tests_labels,
# case_tests_properties.
execute_process(
  COMMAND ${case_tests_command} --list ${case_tests_arguments}
  OUTPUT_VARIABLE case_tests_listed
  ERROR_VARIABLE case_tests_error
  RESULT_VARIABLE case_tests_result)
if(case_tests_result EQUAL 0 AND NOT case_tests_listed STREQUAL "")
  string(REGEX REPLACE "\n$" "" case_tests_listed "${case_tests_listed}")
  string(REPLACE "\n" ";" case_tests_listed "${case_tests_listed}")
  foreach(case_tests_line IN LISTS case_tests_listed)
    set(case_tests_case_labels "")
    string(FIND "${case_tests_line}" "\t" case_tests_tab)
    if(case_tests_tab EQUAL -1)
      set(case_tests_case "${case_tests_line}")
    else()
      string(SUBSTRING "${case_tests_line}" 0 ${case_tests_tab} case_tests_case)
      math(EXPR case_tests_tab "${case_tests_tab} + 1")
      string(SUBSTRING "${case_tests_line}" ${case_tests_tab} -1 case_tests_case_labels)
      string(REPLACE " " ";" case_tests_case_labels "${case_tests_case_labels}")
    endif()
    set(case_tests_test "${case_tests_name}/${case_tests_case}")
    set(case_tests_all_labels ${case_tests_labels} ${case_tests_case_labels})
    add_test("${case_tests_test}" ${case_tests_command} --case "${case_tests_case}"
             ${case_tests_arguments})
    set_tests_properties("${case_tests_test}" PROPERTIES SKIP_RETURN_CODE 77
                         LABELS "${case_tests_all_labels}"
                         ${case_tests_properties})
  endforeach()
else()
  add_test("${case_tests_name}" ${case_tests_command} ${case_tests_arguments})
  set_tests_properties("${case_tests_name}" PROPERTIES SKIP_RETURN_CODE 77
                       LABELS "${case_tests_labels}" ${case_tests_properties})
endif()
