# Installed layout: the program in bin/, its read-only files (Demo folder,
# guides) in share/veskvna2/, the library in lib/, its header in include/.
include(GNUInstallDirs)
set(VESK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/veskvna2)
# The same folder seen from the installed program's folder: ../share/veskvna2.
file(RELATIVE_PATH VESK_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/veskvna2)

# The headers of the windows' libraries' files (Qt Widgets' and the
# standard ones they read), precompiled once for all of them (below).
set(VESK_LIBRARY_QT_HEADERS
  <algorithm> <array> <cmath> <cstdint> <functional> <memory> <optional> <string> <vector>
  <QApplication> <QCheckBox> <QCloseEvent> <QComboBox> <QDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QRadioButton> <QTimer>
  <QVBoxLayout> <QWidget>)

# vesk_ccache_with_pch(target): ccache caches builds with precompiled
# headers only when told that nothing before them changes their meaning
# (CMake includes them first).
function(vesk_ccache_with_pch target)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher STREQUAL VESK_CCACHE)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${VESK_CCACHE}")
  endif()
endfunction()

# vesk_reuse_headers(target holder widgets [EXECUTABLE] [TEST_CODE]
#                    SOURCE file LINK libs... HEADERS headers...
#                    QT_HEADERS headers...):
# the target's files reuse precompiled headers made once by the target
# `holder` from `file` (`holder`_qt where widgets is true, which links Qt
# Widgets and adds QT_HEADERS), compiled as test code with TEST_CODE, a
# static library or an executable (EXECUTABLE) as its users are: a header
# must be precompiled with the flags of its users (executables compile with
# -fPIE, libraries and whatever links Qt with -fPIC). GCC says so
# (-Winvalid-pch, an error in CI) where a header cannot be used.
function(vesk_reuse_headers target holder widgets)
  cmake_parse_arguments(ARG "EXECUTABLE;TEST_CODE" "SOURCE" "LINK;HEADERS;QT_HEADERS" ${ARGN})
  set(headers ${ARG_HEADERS})
  if(widgets)
    set(holder ${holder}_qt)
    list(APPEND headers ${ARG_QT_HEADERS})
  endif()
  if(NOT TARGET ${holder})
    if(ARG_EXECUTABLE)
      add_executable(${holder} ${ARG_SOURCE})
    else()
      add_library(${holder} STATIC ${ARG_SOURCE})
    endif()
    set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${holder} PRIVATE ${ARG_LINK})
    if(widgets)
      target_link_libraries(${holder} PRIVATE Qt6::Widgets)
    endif()
    if(ARG_TEST_CODE)
      vesk_test_code(${holder})
    endif()
    target_precompile_headers(${holder} PRIVATE ${headers})
    vesk_ccache_with_pch(${holder})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
  vesk_ccache_with_pch(${target})
endfunction()

# vesk_library_qt_headers(target): the files of a windows' library reuse the
# precompiled headers above, made once for all such libraries: parsing the
# Qt Widgets headers is most of the compile time of a window's file. They
# are all built with the same flags (-O2, -fPIC). The logic libraries have
# none: read from a precompiled header, libstdc++'s string copies lose with
# GCC 12 the warnings the library turns off around them (-Warray-bounds),
# and some logic files then fail the CI build at -O2. No window's file gives
# one; a file that comes to can be left out (SKIP_PRECOMPILE_HEADERS).
set(VESK_LIBRARY_HEADERS_SOURCE ${PROJECT_BINARY_DIR}/vesk_library_headers.cpp)
file(CONFIGURE OUTPUT ${VESK_LIBRARY_HEADERS_SOURCE}
  CONTENT "// Compiles the precompiled headers the windows' libraries reuse.\n")
function(vesk_library_qt_headers target)
  vesk_reuse_headers(${target} vesk_library_headers TRUE
    SOURCE ${VESK_LIBRARY_HEADERS_SOURCE} QT_HEADERS ${VESK_LIBRARY_QT_HEADERS})
endfunction()

# vesk_add_library(name SOURCES ... [ALONE ...] DEPS ...): one static logic
# library with src/ on its include path, and the precompiled headers of
# vesk_library_qt_headers where it links Qt Widgets.
# Its files are compiled in unity batches of VESK_LIBRARY_BATCH: the headers
# they share (the session's records, the standard library, Qt) are then
# parsed once per batch instead of once per file. Helpers in a file's unnamed
# namespace therefore have names of their own within the library. A clean
# build (ccache off, -j4, a loaded machine) took 1,698 CPU-s (user + sys) and
# 8.7 M page faults with batches of eight against 2,096 CPU-s and 12.3 M
# without, in 213 steps instead of 351. (Whole libraries as one unit each
# build as well; not yet measured against eight.)
# ALONE: files compiled each on its own, out of the batches: those that bring
# a window's control names into the file's scope (`using enum`), which repeat
# from window to window, and those GCC would warn about in a batch (see
# src/app/CMakeLists.txt).
set(VESK_LIBRARY_BATCH 8)
function(vesk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;ALONE;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_ALONE})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESK_LIBRARY_BATCH})
  set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(Qt6::Widgets IN_LIST ARG_DEPS)
    vesk_library_qt_headers(${name})
  endif()
endfunction()

# vesk_file_written_by(program output comment): the build's file `output`,
# which the program (a target) writes when given its path; written again
# when the program changes.
function(vesk_file_written_by program output comment)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${program} ${output}
    DEPENDS ${program}
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# The headers nearly every test file reads, precompiled once for all tests.
set(VESK_TEST_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <cmath> <complex> <cstdint> <deque> <filesystem> <fstream> <functional> <limits>
  <map> <memory> <set> <sstream> <string> <vector>)
set(VESK_TEST_QT_HEADERS
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QLabel> <QLineEdit>
  <QPushButton> <QRadioButton> <QTimer>)

# vesk_test_code(target): compile options of code that only tests run.
# Test programs are most of the build, and their own code does little work
# (the libraries under test keep -O2): in RelWithDebInfo they are built with
# -Og, which compiles in about half the time and still lets a debugger step
# through them by line.
function(vesk_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
endfunction()

# Every test's time limit, in seconds: a test that hangs (a lock never let
# go, a pipe nobody opens) fails there instead of holding up the suite and
# CI. Well above the slowest test's run on a loaded machine (170 s at a load
# average of 25-40); the sanitizers' builds run the tests up to ten times
# slower (ThreadSanitizer, the file tests that kill saves at each call), and
# get ten times as long.
set(VESK_TEST_TIMEOUT 600)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  math(EXPR VESK_TEST_TIMEOUT "${VESK_TEST_TIMEOUT} * 10")
endif()
# The exit code of a test that skipped and failed nothing, for every test
# of the suite: ctest then says "Skipped" of it (support/Skips.h, the Python
# modules' run_module.py, tests/support/script-test for CMake scripts).
set(VESK_TEST_SKIP_CODE 77)
# How long a test program may take to list its tests when ctest starts:
# CMake's default of 5 s is reached by a loaded machine (2.1 s at a load
# average of 28), and then ctest runs no test at all.
set(VESK_TEST_DISCOVERY_TIMEOUT 300)

# The environment every test runs in, as its own test property, so that a
# test run by name (`ctest -R`, without the preset) runs as in `make test`:
# the variables the test preset of this build folder sets (CMakePresets.json:
# the offscreen platform, malloc's settings, the sanitizers' options), and a
# Qt runtime folder of the build's own. Where the session gives none, Qt
# would make $TMPDIR/runtime-<user> and leave it; a session's own is no place
# for the tests'. The test programs set the platform and the folder
# themselves when run alone (support/TestEnvironment.cpp).
set(VESK_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/runtime)
file(MAKE_DIRECTORY ${VESK_TEST_RUNTIME_DIR})
file(CHMOD ${VESK_TEST_RUNTIME_DIR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(VESK_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CMakePresets.json)
file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json vesk_presets)
string(JSON vesk_configure_count LENGTH "${vesk_presets}" configurePresets)
string(JSON vesk_test_count LENGTH "${vesk_presets}" testPresets)
math(EXPR vesk_configure_last "${vesk_configure_count} - 1")
math(EXPR vesk_test_last "${vesk_test_count} - 1")
foreach(c RANGE ${vesk_configure_last})
  string(JSON dir ERROR_VARIABLE none GET "${vesk_presets}" configurePresets ${c} binaryDir)
  string(REPLACE "\${sourceDir}" "${PROJECT_SOURCE_DIR}" dir "${dir}")
  if(NOT none AND dir STREQUAL CMAKE_BINARY_DIR)
    string(JSON configure GET "${vesk_presets}" configurePresets ${c} name)
    foreach(t RANGE ${vesk_test_last})
      string(JSON of ERROR_VARIABLE none GET "${vesk_presets}" testPresets ${t} configurePreset)
      if(none OR NOT of STREQUAL configure)
        continue()
      endif()
      string(JSON count ERROR_VARIABLE none LENGTH "${vesk_presets}" testPresets ${t} environment)
      if(none OR count EQUAL 0)
        continue()
      endif()
      math(EXPR last "${count} - 1")
      foreach(v RANGE ${last})
        string(JSON variable MEMBER "${vesk_presets}" testPresets ${t} environment ${v})
        string(JSON value GET "${vesk_presets}" testPresets ${t} environment ${variable})
        list(FILTER VESK_TEST_ENVIRONMENT EXCLUDE REGEX "^${variable}=")
        list(APPEND VESK_TEST_ENVIRONMENT "${variable}=${value}")
      endforeach()
    endforeach()
  endif()
endforeach()
list(APPEND VESK_TEST_ENVIRONMENT "XDG_RUNTIME_DIR=${VESK_TEST_RUNTIME_DIR}")

# vesk_add_command_test(NAME name COMMAND ... [other add_test arguments]):
# a test that is no GoogleTest program (a script, a build step), with the
# time limit and the environment (VESK_TEST_ENVIRONMENT) every test has. More
# variables are added with set_property(TEST ... APPEND PROPERTY ENVIRONMENT).
function(vesk_add_command_test)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  add_test(${ARGN})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${VESK_TEST_TIMEOUT}
    ENVIRONMENT "${VESK_TEST_ENVIRONMENT}" SKIP_RETURN_CODE ${VESK_TEST_SKIP_CODE})
endfunction()

# vesk_add_test(name SOURCES ... DEPS ... [NO_MAIN] [WIDGETS]): one GoogleTest
# executable whose cases are listed for CTest when ctest runs (not at build
# time), with the precompiled headers the test programs share.
# NO_MAIN: the program has its own main().
# WIDGETS: the program uses Qt Widgets (itself or through a library it
# links): it links them and reuses the precompiled headers made with them.
# THREADS: the program tests code that runs on several threads. Its tests
# carry the CTest label "threads", which the ThreadSanitizer run selects, and
# the target vesk_thread_tests builds it.
# RESOURCE_LOCK lock: the program's tests hold the CTest resource lock `lock`,
# so that no two of them run at once.
# COST seconds: about how long the program's slowest tests take. ctest -j
# starts the costlier tests first, so the slow ones run beside the many short
# ones instead of one after another at the end. ctest learns each test's
# time from its runs (build/*/Testing); a fresh build has only these.
function(vesk_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN;WIDGETS;THREADS" "RESOURCE_LOCK;COST" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The tests' fixtures make sessions: every test program links their maker.
  # A program without a main() of its own gets the suite's, which ends a run
  # that skipped with the skip code (support/Skips.h); one with its own ends
  # the same way through vesk::test::ExitCodeOf.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vesk_session GTest::gmock GTest::gtest)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE vesk_test_main)
  endif()
  vesk_test_code(${name})
  # The remover of the folders its tests make (support/Leftovers.h).
  target_compile_definitions(${name} PRIVATE
    VESK_LEFTOVERS_REMOVER="$<TARGET_FILE:vesk_leftovers_remover>")
  add_dependencies(${name} vesk_leftovers_remover)
  # Test files of one program read the same project headers (the session,
  # the windows): compiled in batches of eight as one unit each, those are
  # parsed once per batch instead of once per file, about four times less
  # compiling. Helpers in a test file's unnamed namespace therefore need
  # names of their own within the program; shared ones go in a header.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  # A precompiled header costs as much as several test files, so all test
  # programs share two: one for programs without Qt Widgets, one for those
  # with it.
  vesk_reuse_headers(${name} vesk_test_headers "${ARG_WIDGETS}" EXECUTABLE TEST_CODE
    SOURCE ${PROJECT_SOURCE_DIR}/tests/support/TestHeaders.cpp LINK GTest::gmock GTest::gtest
    HEADERS ${VESK_TEST_HEADERS} QT_HEADERS ${VESK_TEST_QT_HEADERS})
  # A skip is known from the exit code alone (support/Skips.h); the output
  # pattern gtest_discover_tests gives every test is taken out (below).
  set(properties TIMEOUT ${VESK_TEST_TIMEOUT} SKIP_RETURN_CODE ${VESK_TEST_SKIP_CODE})
  # The comma locale the tests build (tests/CMakeLists.txt).
  if(VESK_TEST_LOCALES)
    add_dependencies(${name} vesk_test_locale)
    list(APPEND properties ENVIRONMENT_MODIFICATION "VESK_TEST_LOCPATH=set:${VESK_TEST_LOCALES}")
  endif()
  if(ARG_THREADS)
    list(APPEND properties LABELS threads)
    if(NOT TARGET vesk_thread_tests)
      add_custom_target(vesk_thread_tests)
    endif()
    add_dependencies(vesk_thread_tests ${name})
  endif()
  # Tests that hold a resource of the machine one at a time (X servers).
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  # gtest_discover_tests gives every test it lists the skip pattern
  # "[  SKIPPED ]", and ctest lets a pattern win over a failing exit: a
  # failing test whose output held it (a table's other case, a run on an X
  # server shown whole) read "Skipped". Its listing runs through a wrapper
  # that takes the pattern out of the tests' file it writes, so that a skip
  # is known from the exit code alone (SKIP_RETURN_CODE, support/Skips.h).
  set(listing ${PROJECT_BINARY_DIR}/GoogleTestAddTestsBySkipCode.cmake)
  file(CONFIGURE OUTPUT ${listing} CONTENT [=[
include("@_GOOGLETEST_DISCOVER_TESTS_SCRIPT@")
function(gtest_discover_tests_impl)
  _gtest_discover_tests_impl(${ARGV})
  cmake_parse_arguments(vesk "" "CTEST_FILE" "" ${ARGV})
  file(READ "${vesk_CTEST_FILE}" tests)
  string(REPLACE [===[ SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==]]===] "" tests "${tests}")
  file(WRITE "${vesk_CTEST_FILE}" "${tests}")
endfunction()
]=] @ONLY)
  set(_GOOGLETEST_DISCOVER_TESTS_SCRIPT ${listing})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${VESK_TEST_DISCOVERY_TIMEOUT} PROPERTIES ${properties})
  # The environment (VESK_TEST_ENVIRONMENT), set on the tests ctest has just
  # listed (gtest_discover_tests' PROPERTIES cannot carry a list): a file
  # ctest reads after the list.
  set(environment ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${environment} CONTENT
    "foreach(test IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${VESK_TEST_ENVIRONMENT}]==])\nendforeach()\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment})
  # Run alone, the program sets the platform and runtime folder itself.
  target_link_libraries(${name} PRIVATE vesk_test_environment)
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
