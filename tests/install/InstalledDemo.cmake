# Installs the build into a scratch prefix, checks the installed layout and
# the desktop entry, and starts the installed program from another folder
# with a home of its own; the demo driver plugin ends it with 0 once the
# demonstration has played.
# cmake -DBUILD= -DSCRATCH= -DPLUGINS= -DBINDIR= -DLIBDIR= -DINCLUDEDIR=
#       -DDATADIR= -DPROGRAM_DATADIR= -P InstalledDemo.cmake
cmake_minimum_required(VERSION 3.25)
set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${SCRATCH})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

# The program alone in bin/, its read-only files in its data folder.
set(data ${prefix}/${PROGRAM_DATADIR})
foreach(file
    ${prefix}/${BINDIR}/VeskVNA2
    ${data}/Demo/eeprom_read1.dat ${data}/Demo/DefCal2.cal ${data}/Demo/Demo_dat2_10k.dat
    ${data}/Demo/Uncertainty-sample.dat
    ${data}/UsersManual.pdf ${data}/ZoConversion.pdf
    ${prefix}/${LIBDIR}/libVeskControl2.so ${prefix}/${INCLUDEDIR}/VeskControl2.h
    ${prefix}/${DATADIR}/applications/veskvna2.desktop
    ${prefix}/${DATADIR}/icons/hicolor/scalable/apps/veskvna2.svg)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}\n${out}")
  endif()
endforeach()
# The installed header carries the method list the build wrote into it.
file(READ ${prefix}/${INCLUDEDIR}/VeskControl2.h header)
string(FIND "${header}" "/* The methods, by slot" list)
string(FIND "${header}" "@METHODS@" marker)
if(list EQUAL -1 OR NOT marker EQUAL -1)
  message(FATAL_ERROR "${prefix}/${INCLUDEDIR}/VeskControl2.h has no method list")
endif()
file(GLOB inBin RELATIVE ${prefix}/${BINDIR} ${prefix}/${BINDIR}/*)
if(NOT inBin STREQUAL "VeskVNA2")
  message(FATAL_ERROR "bin/ holds more than the program: ${inBin}")
endif()

# The desktop entry starts the installed program.
set(entry ${prefix}/${DATADIR}/applications/veskvna2.desktop)
file(STRINGS ${entry} lines)
if(NOT "Exec=\"${prefix}/${BINDIR}/VeskVNA2\"" IN_LIST lines)
  message(FATAL_ERROR "${entry} does not start ${prefix}/${BINDIR}/VeskVNA2:\n${lines}")
endif()
# It names the installed icon.
if(NOT "Icon=veskvna2" IN_LIST lines)
  message(FATAL_ERROR "${entry} does not name the icon veskvna2:\n${lines}")
endif()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND ${validate} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "${entry}:\n${out}")
  endif()
endif()

# Started from another folder, as a user starts it from the menu.
file(MAKE_DIRECTORY ${SCRATCH}/elsewhere ${SCRATCH}/home)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
    HOME=${SCRATCH}/home
    QT_QPA_PLATFORM=offscreen
    QT_PLUGIN_PATH=${PLUGINS}
    QT_QPA_GENERIC_PLUGINS=vesk-demo-driver
    ${prefix}/${BINDIR}/VeskVNA2
  WORKING_DIRECTORY ${SCRATCH}/elsewhere
  TIMEOUT 240
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "the demonstration played")
  message(FATAL_ERROR "the installed program (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
