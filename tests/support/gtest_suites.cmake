# Writes one CTest test per GoogleTest suite of a test program: the suite's
# cases run in one process (--gtest_filter=Suite.*), so a program's start-up
# and the data a suite reads once are paid once per suite rather than once
# per case.  Run as a script after the program is linked:
#
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D TEST_WORKING_DIR=...
#         -D TEST_ENVIRONMENT=... -P gtest_suites.cmake
#
# The test of a suite is named after the suite (for a parameterised suite,
# its instantiation prefix included: Prefix/Suite).

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in column 1 and end with a dot (a typed suite adds
  # "  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
    if(TEST_ENVIRONMENT)
      string(APPEND script " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
