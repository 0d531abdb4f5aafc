cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/support/SkipNote.cmake)

# The conflict-marker check (ConflictMarkers.cmake) in a work tree another
# user owns, as root's run of the suite in a developer's clone meets it: git
# refuses such a tree to root, and the check reads it all the same, failing
# on a marker with its line and passing once it is gone. Needs root, to
# hand the tree to `nobody`, and is skipped otherwise (its reason in
# SKIP_NOTE, tests/support/script-test). Run with
# -DCHECK=<ConflictMarkers.cmake> -DGIT=<git> -DDIR=<a scratch folder of the
# build tree>.

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  vesk_skip_script("needs root, to hand a work tree to another user")
endif()

# The scratch tree lies in the build tree: what a killed run left goes at
# the next.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
function(git)
  execute_process(COMMAND ${GIT} -C ${DIR} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE report
    OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} failed: ${report}")
  endif()
endfunction()
# Built from pieces so that this file holds no marker of its own.
string(REPEAT "<" 7 open)
file(WRITE ${DIR}/notes.txt "kept\n${open} ours\n")
git(init -q)
git(add notes.txt)
git(-c user.name=test -c user.email=test@localhost commit -q -m notes)
execute_process(COMMAND chown -R nobody: ${DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not hand ${DIR} to nobody")
endif()

# The check's exit and output, and whether it skipped the tree (its note).
set(note ${DIR}-check.skipped)
function(check expect_pass)
  file(REMOVE ${note})
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${DIR} -DGIT=${GIT} -DSKIP_NOTE=${note}
    -P ${CHECK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(EXISTS ${note})
    file(READ ${note} reason)
    file(REMOVE ${note})
    message(FATAL_ERROR "the check skipped the tree: ${reason}\n${out}")
  endif()
  if(expect_pass AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the check failed a tree without markers:\n${out}")
  elseif(NOT expect_pass AND (rc EQUAL 0 OR NOT out MATCHES "notes.txt:2:${open} ours"))
    message(FATAL_ERROR "the check did not name the marker on notes.txt:2:\n${out}")
  endif()
endfunction()
check(FALSE)
file(WRITE ${DIR}/notes.txt "kept\n")
check(TRUE)
file(REMOVE_RECURSE ${DIR})
