# Run after a test executable is linked: lists its test suites and writes one CTest test
# per suite (the executable with --gtest_filter=<suite>.*) to CTEST_FILE.
#
# One process per suite rather than per test: starting a test process (loading Qt and
# relocating the executable) cost about as much as most tests themselves.
#
# Expects TEST_EXECUTABLE, CTEST_FILE, TEST_ENVIRONMENT (a ;-list, passed with | in its
# place) and TEST_WORKING_DIRECTORY.
cmake_minimum_required(VERSION 3.21)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE listing_result
  TIMEOUT 60)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${listing_result}):\n${listing}${listing_error}")
endif()

string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends with "." (typed suites add a comment).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIRECTORY}]==]"
      " ENVIRONMENT [==[${environment}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
