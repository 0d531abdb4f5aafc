cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/support/SkipNote.cmake)

# No file git tracks keeps a merge's conflict markers: a line that starts
# with seven '<', '|' or '>' and a space (or ends there), or that is seven
# '=' and nothing else. A file that holds one fails the suite, named with
# the line. A Markdown heading may be underlined with seven '=', so in .md
# files only the other three count. Run with -DROOT=<project> -DGIT=<git>.
#
# What git tracks is what it lists; a tree that is no git work tree (a
# source archive) has nothing to check, and the test is skipped, its reason
# written to SKIP_NOTE where given (tests/support/script-test).
# git refuses a work tree another user owns (root's run in a developer's
# clone): it is read all the same, told to trust that tree for these reads
# alone, with no file system monitor of the tree's own configuration started.

if(NOT GIT)
  message(FATAL_ERROR "git was not found: scripts/install-deps installs it")
endif()
set(git ${GIT} -C ${ROOT})
execute_process(COMMAND ${git} rev-parse --is-inside-work-tree
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  set(git ${GIT} -c safe.directory=* -c core.fsmonitor=false -C ${ROOT})
  execute_process(COMMAND ${git} rev-parse --is-inside-work-tree
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE report)
  if(NOT rc EQUAL 0)
    string(STRIP "${report}" report)
    vesk_skip_script("${ROOT} is no git work tree (${report}): conflict markers not checked")
  endif()
  message("${ROOT} belongs to another user: its tracked files are read all the same")
endif()

# Built from pieces so that this file holds no marker of its own.
set(open "<<<<<<<")
set(base "|||||||")
set(close ">>>>>>>")
set(middle "=======")
string(REPLACE "|" "\\|" base_re "${base}")

# git grep reads the tracked files as they are in the work tree; it answers
# 0 with lines found, 1 with none, more on an error. -I leaves binaries out.
set(found)
function(find_lines pattern)
  execute_process(COMMAND ${git} grep -n -I -E -e "${pattern}" -- ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE lines ERROR_VARIABLE report)
  if(rc EQUAL 0)
    set(found "${found}${lines}" PARENT_SCOPE)
  elseif(NOT rc EQUAL 1)
    message(FATAL_ERROR "git grep failed (${rc}):\n${report}")
  endif()
endfunction()
find_lines("^(${open}|${base_re}|${close})( |\r?$)" .)
find_lines("^${middle}\r?$" . ":(exclude)*.md")

if(found)
  string(STRIP "${found}" found)
  string(REPLACE "\n" "\n  " found "${found}")
  message(FATAL_ERROR "conflict markers left from a merge (file:line: text); "
    "keep the text each side wants and take the markers out:\n  ${found}")
endif()
