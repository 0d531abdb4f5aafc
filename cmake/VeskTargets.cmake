# vesk_add_library(name SOURCES ... DEPS ...): one static logic library with
# src/ on its include path.
function(vesk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vesk_add_test(name SOURCES ... DEPS ...): one GoogleTest executable whose
# cases are listed for CTest when ctest runs (not at build time).
function(vesk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vesk_program_dir(var): the folder the desktop program is built into, where
# the files it reads beside itself (Demo folder, guides) are placed.
function(vesk_program_dir var)
  get_target_property(dir VeskVNA2 RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir VeskVNA2 BINARY_DIR)
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()
