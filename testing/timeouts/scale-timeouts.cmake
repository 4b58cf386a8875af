# Read by ctest, not by CMake: sets the TIMEOUT of each test of ZUNO_TEST_TIMEOUTS (a test's
# name, then its seconds on two quiet cores, and so on) to its seconds times the time scale of
# ctest's environment, the one the tests' waits read (ZUNO_TEST_TIME_SCALE, docs/ENVIRONMENT.md:
# digits, or digits, a point and digits, at least 1; 1 when unset or empty).
set(zuno_scale "$ENV{ZUNO_TEST_TIME_SCALE}")
if(zuno_scale STREQUAL "")
  set(zuno_scale 1)
endif()
if(NOT zuno_scale MATCHES "^([0-9]+)(\\.([0-9]+))?$" OR zuno_scale LESS 1)
  message(FATAL_ERROR "ZUNO_TEST_TIME_SCALE must be a number of at least 1 (\"2\", \"1.5\"), not \"${zuno_scale}\"")
endif()
# CMake counts in whole numbers: the scale in thousandths (the groups the test above matched),
# each limit rounded up.
string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 zuno_thousandths)
math(EXPR zuno_per_mille "${CMAKE_MATCH_1} * 1000 + ${zuno_thousandths}")
set(zuno_list ${ZUNO_TEST_TIMEOUTS})
while(zuno_list)
  list(POP_FRONT zuno_list zuno_test zuno_seconds)
  math(EXPR zuno_limit "(${zuno_seconds} * ${zuno_per_mille} + 999) / 1000")
  set_tests_properties(${zuno_test} PROPERTIES TIMEOUT ${zuno_limit})
endwhile()
