# Included by CTest when it reads the tests, after the tests that
# gtest_discover_tests found (see mkpad_discover_tests in
# tests/CMakeLists.txt): gives each of them the program's labels and those
# the program wrote for it, one line "FULL_NAME LABEL;LABEL" a test.
#
# Set by the includer: test_labels_list (the name of the variable listing the
# discovered tests), test_labels_base, test_labels_file.
if(NOT DEFINED ${test_labels_list})
  return()  # not built yet: CTest shows the program's NOT_BUILT test
endif()
if(EXISTS "${test_labels_file}")
  file(STRINGS "${test_labels_file}" test_labels_lines)
  foreach(test_labels_line IN LISTS test_labels_lines)
    string(FIND "${test_labels_line}" " " test_labels_space)
    string(SUBSTRING "${test_labels_line}" 0 ${test_labels_space} test_labels_name)
    math(EXPR test_labels_space "${test_labels_space} + 1")
    string(SUBSTRING "${test_labels_line}" ${test_labels_space} -1 test_labels_more)
    set("test_labels_of_${test_labels_name}" "${test_labels_more}")
  endforeach()
endif()
foreach(test_labels_test IN LISTS ${test_labels_list})
  # A parameterized test's CTest name ends in "  # GetParam() = ...".
  string(REGEX REPLACE "  # .*$" "" test_labels_name "${test_labels_test}")
  set(test_labels_all ${test_labels_base} ${test_labels_of_${test_labels_name}})
  set_tests_properties("${test_labels_test}" PROPERTIES LABELS "${test_labels_all}")
endforeach()
