# Included by CTest before it runs: lists a test program's tests and adds
# one test a suite, run as one process with the suite's filter.  Set before
# the include: exe (the program), dir (where it runs), timeout (for the
# listing), test_timeout (for each suite's run), skip (suites listed
# elsewhere, a list).
execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${dir}" TIMEOUT ${timeout}
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${exe} could not list its tests (${listed}):\n${listing}${listing_errors}")
endif()
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot; its tests' lines are indented.
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  list(FIND skip "${suite}" listed_elsewhere)
  if(NOT listed_elsewhere EQUAL -1)
    continue()
  endif()
  add_test("${suite}.*" "${exe}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}.*" PROPERTIES WORKING_DIRECTORY "${dir}" TIMEOUT ${test_timeout})
endforeach()
