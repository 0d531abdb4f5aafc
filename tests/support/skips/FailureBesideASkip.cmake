cmake_minimum_required(VERSION 3.25)

# A test that fails beside a skipped case fails, for ctest, whatever its
# output holds, and the list of skips `make test` ends with gives each skip
# its reason: the GoogleTest cases of SkipFixture.cpp and the scripts of
# SkipFixture.cmake through ctest, registered as the suite registers every
# test (in the build folder DIR), and the Python cases of skip_fixture.py
# through the modules' runner RUNNER with PYTHON.
# Run with -DCTEST=<ctest> -DDIR=<this folder's build folder>
# -DPYTHON=<python3> -DRUNNER=<run_module.py> -DSKIPPED_TESTS=<its script>
# -DFIXTURES=<this folder>.

set(results ${DIR}/fixture-results.xml)
file(REMOVE ${results})
execute_process(COMMAND ${CMAKE_COMMAND} -E env VESK_SKIP_FIXTURE=1
  ${CTEST} --test-dir ${DIR} -R "^SkipFixture[.]" --no-tests=error --output-junit ${results}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(problems)
foreach(expected "Passes:Passed" "SkipsACase:Skipped" "SkipsTwoCases:Skipped"
                 "FailsBesideASkippedCase:Failed"
                 "AScriptThatMeansTo_skip:Skipped" "AScriptThatMeansTo_fail:Failed")
  string(REPLACE ":" ";" expected "${expected}")
  list(GET expected 0 test)
  list(GET expected 1 outcome)
  if(NOT out MATCHES "SkipFixture[.]${test} [.]+[ *]+${outcome} ")
    string(APPEND problems "SkipFixture.${test} did not read ${outcome}\n")
  endif()
endforeach()
if(rc EQUAL 0)
  string(APPEND problems "ctest passed a run with failures\n")
endif()

# Each skip under its reason, none under GoogleTest's summary; the cases of
# a table under their one reason, each beside its test.
execute_process(COMMAND ${PYTHON} ${SKIPPED_TESTS} ${results}
  RESULT_VARIABLE listed OUTPUT_VARIABLE list ERROR_VARIABLE list)
foreach(expected "a case this machine cannot run \\(1\\):\n +SkipFixture[.]SkipsACase\n"
                 "a table's case this machine cannot run \\(2\\):\n +SkipFixture[.]SkipsTwoCases \\(the first\\)\n +SkipFixture[.]SkipsTwoCases \\(the second\\)\n"
                 "a script this machine cannot run \\(1\\):\n +SkipFixture[.]AScriptThatMeansTo_skip\n")
  if(NOT list MATCHES "${expected}")
    string(APPEND problems "the list of skips lacks \"${expected}\":\n${list}\n")
  endif()
endforeach()
if(NOT listed EQUAL 0)
  string(APPEND problems "skipped-tests ended ${listed} without --allowed:\n${list}\n")
endif()

# With --allowed, a skip for a reason the list leaves out fails, named; one
# the list gives (a pattern's "*" any text) does not.
set(allowed ${DIR}/fixture-allowed-skips)
file(WRITE ${allowed} "# the fixture's\n\na case this machine cannot run | the fixture's own\n"
  "a table's * | the fixture's own\n")
execute_process(COMMAND ${PYTHON} ${SKIPPED_TESTS} --allowed ${allowed} ${results}
  RESULT_VARIABLE listed OUTPUT_VARIABLE list ERROR_VARIABLE list)
if(listed EQUAL 0 OR NOT list MATCHES
   "does not allow[^\n]*\n  a script this machine cannot run: SkipFixture[.]AScriptThatMeansTo_skip\n$")
  string(APPEND problems "skipped-tests ended ${listed} with a skip the list leaves out:\n${list}\n")
endif()
file(APPEND ${allowed} "a script this machine cannot run | the fixture's own\n")
execute_process(COMMAND ${PYTHON} ${SKIPPED_TESTS} --allowed ${allowed} ${results}
  RESULT_VARIABLE listed OUTPUT_VARIABLE list ERROR_VARIABLE list)
if(NOT listed EQUAL 0)
  string(APPEND problems "skipped-tests ended ${listed} with every skip allowed:\n${list}\n")
endif()
file(REMOVE ${allowed})

# The Python runner's exit: 77 for a skip beside a pass, 1 beside a failure.
foreach(run "skip:77" "fail:1")
  string(REPLACE ":" ";" run "${run}")
  list(GET run 0 mode)
  list(GET run 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VESK_SKIP_FIXTURE=${mode}
    ${PYTHON} ${RUNNER} ${FIXTURES} skip_fixture
    RESULT_VARIABLE python OUTPUT_VARIABLE python_out ERROR_VARIABLE python_out)
  if(NOT python EQUAL expected)
    string(APPEND problems "run_module.py ended ${python}, not ${expected}, with "
      "VESK_SKIP_FIXTURE=${mode}:\n${python_out}\n")
  endif()
endforeach()

file(REMOVE ${results})
if(problems)
  message(FATAL_ERROR "${problems}ctest's run:\n${out}")
endif()
