# The CMake script cases FailureBesideASkip.cmake runs through ctest, run as
# tests/support/script-test runs the suite's scripts: with VESK_SKIP_FIXTURE
# set, MODE=skip skips and MODE=fail fails after printing a skip's marker.
# Otherwise they pass without doing anything.
include(${CMAKE_CURRENT_LIST_DIR}/../SkipNote.cmake)
if(NOT DEFINED ENV{VESK_SKIP_FIXTURE})
  return()
endif()
if(MODE STREQUAL "skip")
  vesk_skip_script("a script this machine cannot run")
else()
  message(FATAL_ERROR "(skipped) the script failed after printing a skip's marker")
endif()
