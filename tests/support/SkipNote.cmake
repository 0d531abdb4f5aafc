# vesk_skip_script(reason): ends the CMake test script that includes this,
# skipped for `reason`: written to SKIP_NOTE, which tests/support/script-test
# gives the script and turns into the suite's skip code; said on the output
# where the script runs alone. A macro, so that its return() ends the script.
macro(vesk_skip_script reason)
  if(SKIP_NOTE)
    file(WRITE ${SKIP_NOTE} "${reason}")
  else()
    message("${reason} (skipped)")
  endif()
  return()
endmacro()
