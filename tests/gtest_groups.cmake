# Run after a test binary is built (cmake -P): lists its GoogleTest cases and
# writes the CTest file that registers them in groups, a few cases of one
# suite per process. Starting a sanitized test binary and checking it for
# leaks at exit costs about a second, so one process per case spent most of
# the suite's time starting processes; groups keep that cost to a few
# hundred starts while ctest still spreads the groups over every core.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, GROUP_SIZE,
# TIMEOUT_PER_CASE, DISCOVERY_TIMEOUT, PROPERTIES (name;value pairs given to
# every group, written with "<SEMI>" between items and "<COMMA>" between the
# elements of a value that is a list).
cmake_minimum_required(VERSION 3.25)

foreach(var TEST_EXECUTABLE TEST_WORKING_DIR CTEST_FILE GROUP_SIZE TIMEOUT_PER_CASE DISCOVERY_TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "gtest_groups.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                TIMEOUT ${DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err
                RESULT_VARIABLE listing_rc)
if(NOT listing_rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${listing_rc}):\n${listing}\n${listing_err}")
endif()

# The listing: "Suite." lines, then the suite's cases indented by two
# spaces; either may end with a "  # TypeParam = ..." or "  # GetParam() = ..."
# comment. Cases named DISABLED_ are not run by a filter that names them, so
# they are left out as GoogleTest itself leaves them out.
string(REPLACE ";" "<SEMI>" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    if(suite STREQUAL "" OR case MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT DEFINED cases_${key})
      list(APPEND suites "${suite}")
      set(cases_${key} "")
    endif()
    list(APPEND cases_${key} "${suite}.${case}")
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  endif()
endforeach()

string(REPLACE "<SEMI>" ";" properties "${PROPERTIES}")
set(extra "")
list(LENGTH properties n_props)
if(n_props GREATER 0)
  math(EXPR last "${n_props} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET properties ${i} key)
    list(GET properties ${j} value)
    string(REPLACE "<COMMA>" ";" value "${value}")
    string(APPEND extra " [==[${key}]==] [==[${value}]==]")
  endforeach()
endif()

set(out "# Written by gtest_groups.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
set(names "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(cases ${cases_${key}})
  list(LENGTH cases n)
  # Even groups: 25 cases with groups of at most 10 make 9, 8 and 8.
  math(EXPR groups "(${n} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  set(start 0)
  foreach(g RANGE 1 ${groups})
    math(EXPR remaining_groups "${groups} - ${g} + 1")
    math(EXPR size "(${n} - ${start} + ${remaining_groups} - 1) / ${remaining_groups}")
    list(SUBLIST cases ${start} ${size} members)
    math(EXPR start "${start} + ${size}")
    list(JOIN members ":" filter)
    if(groups EQUAL 1)
      set(name "${suite}")
    else()
      set(name "${suite}:${g}/${groups}")
    endif()
    # A hung case still ends the group within three cases' limit.
    math(EXPR timeout "${TIMEOUT_PER_CASE} * ${size}")
    math(EXPR ceiling "${TIMEOUT_PER_CASE} * 3")
    if(timeout GREATER ceiling)
      set(timeout ${ceiling})
    endif()
    string(APPEND out
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${timeout}${extra})\n")
    list(APPEND names "${name}")
  endforeach()
endforeach()
if(names STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test")
endif()
file(WRITE "${CTEST_FILE}" "${out}")
