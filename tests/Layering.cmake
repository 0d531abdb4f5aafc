cmake_minimum_required(VERSION 3.25)

# Includes point down. Every source and header under src/ and apps/ is checked
# against the table below; the suite fails on an include the table does not
# allow, and on a folder the table does not name. Run with -DROOT=<project>.
#
# A row is a folder under src/ (or a single file, whose row then counts for
# it instead of its folder's), the rows it sits directly over, and the
# libraries whose headers it may include itself. A row may include its own
# folder and every row below it, through the rows it sits over. The standard
# library and the system's own headers may be included anywhere. A row sits
# over no more than its folder includes and links: a row that granted more
# would let an include that climbs pass unseen. An include path never
# climbs with "..".
#
# session/Session.h and session/WindowStates.h, the holders of the records'
# references, declare the records and include only core: every subsystem
# sits over them. session/Session.cpp, the records' maker, makes them and
# includes every record's header: it is a row of its own, over the
# subsystems whose records it makes, built into a library of its own
# (vesk_session) that the programs link. A record's header is a header like
# any other: a source reads the records of its own layer and those below it,
# and a record several layers read sits in core. The records' headers above
# some includer of Session.h stay state headers: they declare nothing that
# works on a Session and include only the standard library, core and
# headers of their own folder. That rule is checked at the end.
set(table
  # row                                 sits over                                   libraries
  "core                                 |                                           |"
  "instrument                           | core session                              |"
  "instrument/ftdi                      | instrument                                | ftdi libusb"
  "measure                              | instrument                                | fftw"
  "app                                  | measure                                   |"
  "graph                                | measure                                   |"
  "calibration                          | measure                                   |"
  "files                                | measure                                   |"
  "amplifier                            | files                                     |"
  "siggen                               | measure                                   |"
  "service                              | siggen                                    |"
  "setup                                | graph files                               |"
  # The windows, each folder's over its own logic: graph/ui and siggen/ui
  # over core/ui, the calibration, file and main windows over graph/ui, whose canvas and
  # colour scheme they draw with. The set-up windows' wiring reaches the
  # main window's, and the program (DesktopProgram.cpp) puts all of them
  # together; so does CalibrationConnect.h, which only the program includes.
  "core/ui                              | core                                      | Qt"
  "graph/ui                             | graph core/ui                             | Qt gif"
  "calibration/ui                       | graph/ui calibration                      | Qt"
  "files/ui                             | graph/ui amplifier                        | Qt"
  "siggen/ui                            | service core/ui                           | Qt"
  "app/ui                               | app graph/ui                              | Qt"
  "setup/ui                             | app/ui setup                              | Qt"
  "calibration/ui/CalibrationConnect.h  | app/ui calibration/ui                     | Qt"
  "app/ui/DesktopProgram.cpp            | setup/ui calibration/ui/CalibrationConnect.h files/ui siggen/ui | Qt"
  # The automation library beside the windows, over the logic libraries;
  # its test build gives each client a virtual instrument (sim/, beside src/).
  "automation                           | setup amplifier app calibration service instrument/ftdi |"
  "automation/SimBackend.h              | automation sim                            |"
  "automation/SimBackend.cpp            | automation/SimBackend.h                   |"
  "automation/SimHooks.cpp              | automation/SimBackend.h                   |"
  "automation/ui                        | automation calibration/ui files/ui siggen/ui | Qt"
  # The holders of the session's references, and the records' maker.
  "session                              | core                                      |"
  "session/Session.cpp                  | setup calibration siggen session          |"
  # The desktop program, apps/VeskVNA2 as seen from src/.
  "../apps/VeskVNA2                     | app/ui instrument/ftdi                    | Qt"
  # Core's files that wrap a library of their own: the text check's counting
  # (zlib's and libdeflate's CRC-32) and the copy of a file's access lists
  # before a save (libacl).
  "core/saveload/TextCheckCounting.cpp  | core                                      | zlib libdeflate"
  "core/saveload/BeforeSaveMaking.cpp   | core                                      | acl"
)
# Core's own folders: core's files by what they hold, built into core's library and
# counted as core wherever a rule below names a folder.
set(core_folders core/records core/saveload)
list(JOIN core_folders "|" core_folders_re)
# The folder a path's rules see: core for a file in one of core's own folders.
function(as_core path out)
  string(REGEX REPLACE "^(${core_folders_re})(/|$)" "core\\2" p "${path}")
  set(${out} ${p} PARENT_SCOPE)
endfunction()
# What each library's headers look like in an include. Every header in angle
# brackets is a library's of this list, the standard library's or the
# system's (below); any other fails, so that a library newly used is named
# here, granted to the rows that wrap it, and listed in the map
# (docs/Architecture.md, "What includes what").
set(lib_Qt "<Q[A-Za-z]")
set(lib_ftdi "<ftdi")
set(lib_libusb "<libusb")
set(lib_fftw "<fftw")
set(lib_gif "<gif_lib")
set(lib_zlib "<zlib\\.h>")
set(lib_libdeflate "<libdeflate\\.h>")
set(lib_acl "<(acl/|sys/acl\\.h>)")
set(libraries Qt ftdi libusb fftw gif zlib libdeflate acl)
# The standard library's headers (C++'s, without an extension, and C's) and
# the system's: POSIX and Linux, and the compiler's intrinsics.
set(standard_header "^<[a-z_]+>$")
set(system_header
  "^<((sys|linux|asm|netinet|arpa|net)/[a-z0-9_/]+|[a-z0-9]*intrin|unistd|fcntl|pwd|grp|dirent|poll|signal|errno|stdio|stdlib|stdint|stddef|string|strings|time|limits|math|sched|pthread|spawn|termios|dlfcn|glob|fnmatch|libgen|ftw|mntent|wchar|ctype|assert|float|inttypes|locale|setjmp|stdarg|stdbool)\\.h>$")

set(SRC ${ROOT}/src)
set(rows "")
foreach(entry IN LISTS table)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 row)
  list(GET parts 1 over)
  list(GET parts 2 libs)
  string(STRIP "${row}" row)
  string(REGEX MATCHALL "[^ \t]+" over "${over}")
  string(REGEX MATCHALL "[^ \t]+" libs "${libs}")
  list(APPEND rows ${row})
  set(over_${row} ${over})
  set(libs_${row} ${libs})
endforeach()

# What a row may include: itself and everything below it. Sitting over the
# session grants none of what session/Session.cpp includes.
function(below row out)
  set(done ${row})
  set(queue ${over_${row}})
  while(queue)
    list(POP_FRONT queue r)
    if(r IN_LIST done)
      continue()
    endif()
    list(APPEND done ${r})
    list(APPEND queue ${over_${r}})
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()
foreach(row IN LISTS rows)
  below(${row} allowed)
  set(allowed_${row} ${allowed})
endforeach()

# The row of a path under src/: its own when the table names the file, else
# the nearest folder the table names.
function(row_of path out)
  if(path IN_LIST rows)
    set(${out} ${path} PARENT_SCOPE)
    return()
  endif()
  as_core(${path} p)
  while(NOT p STREQUAL "" AND NOT p STREQUAL ".")
    if(p IN_LIST rows)
      set(${out} ${p} PARENT_SCOPE)
      return()
    endif()
    get_filename_component(p ${p} DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The headers of the session's records: every header session/Session.cpp
# includes, and all they include.
set(handed "")
set(queue session/Session.cpp)
while(queue)
  list(POP_FRONT queue h)
  file(STRINGS ${SRC}/${h} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(l IN LISTS lines)
    if(l MATCHES "\"([^\"]+)\"" AND EXISTS ${SRC}/${CMAKE_MATCH_1})
      set(inc ${CMAKE_MATCH_1})
      if(NOT inc IN_LIST handed)
        list(APPEND handed ${inc})
        list(APPEND queue ${inc})
      endif()
    endif()
  endforeach()
endwhile()
set(bad "")
file(GLOB_RECURSE files RELATIVE ${SRC}
  ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.c ${SRC}/*.cc ${SRC}/*.cpp
  ${ROOT}/apps/*.h ${ROOT}/apps/*.cpp)
foreach(f IN LISTS files)
  # Rows are folders, not their parents: a file directly in a folder the
  # table does not name has no row even when a parent has one.
  get_filename_component(dir ${f} DIRECTORY)
  as_core("${dir}" dir)
  row_of(${f} row)
  if(NOT row OR (NOT row STREQUAL f AND NOT row STREQUAL dir))
    list(APPEND bad "${f}: its folder has no row in the table")
    continue()
  endif()
  file(STRINGS ${SRC}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(l IN LISTS lines)
    # A path that climbs out of a folder would be judged by the folder it
    # names first: graph/../app/StartUp.h is app's header, not graph's.
    if(l MATCHES "[\"</]\\.\\.[/\">]")
      list(APPEND bad "${f}: ${l}")
      continue()
    endif()
    if(l MATCHES "\"([^\"]+)\"")
      set(inc ${CMAKE_MATCH_1})
      if(inc MATCHES "^sim/")
        set(target sim)
      else()
        row_of(${inc} target)
      endif()
      if(NOT inc MATCHES "/" OR NOT target OR NOT target IN_LIST allowed_${row})
        list(APPEND bad "${f}: ${l}")
      endif()
    else()
      set(library "")
      foreach(lib IN LISTS libraries)
        if(l MATCHES "${lib_${lib}}")
          set(library ${lib})
        endif()
      endforeach()
      string(REGEX REPLACE "^[^<]*(<[^>]*>).*$" "\\1" header "${l}")
      if(library AND NOT library IN_LIST libs_${row})
        list(APPEND bad "${f}: ${l}")
      elseif(NOT library AND NOT header MATCHES "${standard_header}"
             AND NOT header MATCHES "${system_header}")
        list(APPEND bad "${f}: ${l}: no library of the list (`libraries`), nor the standard library's or the system's")
      endif()
    endif()
  endforeach()
endforeach()

# The records' headers that some folder including Session.h sits below must
# be state headers.
set(users "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^session" AND "session" IN_LIST allowed_${row})
    list(APPEND users ${row})
  endif()
endforeach()
foreach(h IN LISTS handed)
  if(h MATCHES "^session/")
    continue()
  endif()
  row_of(${h} hrow)
  set(needed FALSE)
  foreach(u IN LISTS users)
    if(NOT hrow IN_LIST allowed_${u})
      set(needed TRUE)
    endif()
  endforeach()
  if(NOT needed)
    continue()
  endif()
  get_filename_component(hdir ${h} DIRECTORY)
  as_core("${hdir}" hdir)
  file(STRINGS ${SRC}/${h} uses REGEX "struct Session;|Session[ \t]*[&*]")
  if(uses)
    list(APPEND bad "the session's record header ${h} works on a Session")
  endif()
  file(STRINGS ${SRC}/${h} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(l IN LISTS lines)
    if(l MATCHES "\"([^\"]+)\"")
      get_filename_component(idir ${CMAKE_MATCH_1} DIRECTORY)
      as_core("${idir}" idir)
      if(NOT idir STREQUAL "core" AND NOT idir STREQUAL hdir)
        list(APPEND bad "the session's record header ${h} includes ${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "includes that do not point down (tests/Layering.cmake):\n${text}")
endif()
