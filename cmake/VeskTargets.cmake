# Installed layout: the program in bin/, its read-only files (Demo folder,
# guides) in share/veskvna2/, the library in lib/, its header in include/.
include(GNUInstallDirs)
set(VESK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/veskvna2)
# The same folder seen from the installed program's folder: ../share/veskvna2.
file(RELATIVE_PATH VESK_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/veskvna2)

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
# the files it reads beside itself in the build tree (Demo folder, guides)
# are placed; installed, they go to VESK_INSTALL_DATADIR.
function(vesk_program_dir var)
  get_target_property(dir VeskVNA2 RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir VeskVNA2 BINARY_DIR)
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()
