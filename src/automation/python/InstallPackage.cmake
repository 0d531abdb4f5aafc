# Runs at install time (install(SCRIPT)); the variables VESK_* come from
# install(CODE) in CMakeLists.txt.
set(pkgdir "${VESK_PYTHON_INSTALL_DIR}")
set(onPath TRUE)
if(NOT pkgdir)
  # A python3 in the prefix itself (/usr, a virtual environment) is the
  # prefix's Python; otherwise the one the build found.
  set(python "${CMAKE_INSTALL_PREFIX}/bin/python3")
  if(NOT EXISTS "${python}")
    set(python "${VESK_PYTHON3}")
  endif()
  if(NOT python)
    set(python python3)
  endif()
  execute_process(
    COMMAND "${python}" "${VESK_PACKAGE_SOURCE}/site_dir.py" "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "VeskControl2: ${python} could not name its package folder "
                        "(set VESK_PYTHON_INSTALL_DIR)")
  endif()
  string(REPLACE "\n" ";" answer "${answer}")
  list(GET answer 0 pkgdir)
  list(LENGTH answer lines)
  if(lines GREATER 1)
    set(onPath FALSE)
  endif()
endif()

set(target "${CMAKE_INSTALL_PREFIX}/${pkgdir}")
file(INSTALL DESTINATION "${target}" TYPE DIRECTORY FILES "${VESK_PACKAGE}/VeskControl2"
     PATTERN "__pycache__" EXCLUDE PATTERN "_installed.py" EXCLUDE)
# Where the library lies, relative to the package, so that the installed
# tree can move (DESTDIR, a relocated prefix).
file(RELATIVE_PATH libdir "${target}/VeskControl2" "${CMAKE_INSTALL_PREFIX}/${VESK_LIBRARY_DIR}")
file(WRITE "${VESK_PACKAGE_STAGE}/_installed.py"
     "# Written by cmake --install: the library's folder, relative to this package.\n"
     "LIBRARY_DIR = \"${libdir}\"\n")
file(INSTALL "${VESK_PACKAGE_STAGE}/_installed.py" DESTINATION "${target}/VeskControl2")
if(NOT onPath)
  message(STATUS "VeskControl2: the Python package is in ${target}, where python3 does not "
                 "look; use it with: export PYTHONPATH=${target}")
endif()
