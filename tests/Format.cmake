cmake_minimum_required(VERSION 3.25)

# Every C++ source and header of the tree is laid out as .clang-format at the
# root says. A file that differs fails the suite with its name and the
# command that lays it out. Run with -DROOT=<project> [-DCLANG_FORMAT=<program>];
# without a program, clang-format-19 is looked for on PATH now.
if(NOT CLANG_FORMAT)
  find_program(found_clang_format clang-format-19)
  if(NOT found_clang_format)
    message(FATAL_ERROR "clang-format-19 was not found: install Debian's package clang-format-19 "
      "(scripts/install-deps installs it)")
  endif()
  set(CLANG_FORMAT ${found_clang_format})
endif()

set(files)
foreach(folder src apps sim tools tests bench)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${ROOT}
    "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  list(APPEND files ${found})
endforeach()
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "No C++ files found under ${ROOT}")
endif()

# One run over every file: each place that differs is reported as
# "<file>:<line>:<column>: error: ...".
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE report)
string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error:" places "${report}")
set(differ)
foreach(place IN LISTS places)
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error:$" "" file "${place}")
  list(APPEND differ ${file})
endforeach()
list(REMOVE_DUPLICATES differ)

if(differ)
  list(LENGTH differ n)
  list(JOIN differ "\n  " shown)
  message(FATAL_ERROR "${n} files differ from .clang-format:\n  ${shown}\n"
    "Lay them out with: clang-format-19 -i <file>")
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang-format failed (${rc}):\n${report}")
endif()
