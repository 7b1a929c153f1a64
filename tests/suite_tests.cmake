# Script mode, run after a test program is linked: lists its tests and writes one CTest entry
# per test suite, which runs the suite's tests in one process (--gtest_filter=<suite>.*).
#   -D PROGRAM=<test program> -D PREFIX=<name prefix> -D WORKING_DIRECTORY=<dir>
#   -D OUTPUT=<file written> [-D ENVIRONMENT=<NAME=value>] [-D RESOURCE_LOCK=<name>]
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 120
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# Parameter comments may hold list separators; suite names never do.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(properties "WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]")
if(ENVIRONMENT)
  string(APPEND properties " ENVIRONMENT [==[${ENVIRONMENT}]==]")
endif()
if(RESOURCE_LOCK)
  string(APPEND properties " RESOURCE_LOCK ${RESOURCE_LOCK}")
endif()

set(script "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite line: "Suite." or "Instance/Suite/0.  # TypeParam = ..."; test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND script "add_test([==[${PREFIX}${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND script "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES ${properties})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} lists no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${script}")
