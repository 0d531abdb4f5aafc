cmake_minimum_required(VERSION 3.25)

# Commands are built in one place: instrument/Commands.h names every command
# the program sends, and only src/instrument spells their letters. Outside
# it, a send whose arguments hold a string or character literal ("O",
# std::string("YI") + char(1) ...) is a command written a second way; the
# suite fails on one. Run with -DROOT=<project>.
#
# A send is a call of SendUSB, SendAcked or SendRead (the link's, or the
# main window's services); its arguments are read up to the end of the
# statement, so a call spread over lines is read whole.

set(SRC ${ROOT}/src)
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.cc ${SRC}/*.cpp)
set(bad "")
foreach(f IN LISTS files)
  if(f MATCHES "^instrument/")
    continue()
  endif()
  file(READ ${SRC}/${f} text)
  if(NOT text MATCHES "Send(USB|Acked|Read)[ \t]*\\(")
    continue()
  endif()
  # Brackets would group list items below; they mean nothing here.
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  # From the call to the end of its statement, or to the body of a
  # declaration's definition.
  string(REGEX MATCHALL "Send(USB|Acked|Read)[ \t]*\\([^;{]*" calls "${text}")
  foreach(call IN LISTS calls)
    if(call MATCHES "[\"']")
      string(REGEX REPLACE "[ \t\r\n]+" " " call "${call}")
      list(APPEND bad "${f}: ${call}")
    endif()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "commands spelt outside src/instrument; send them through the "
                      "builders of instrument/Commands.h (tests/RawCommands.cmake):\n${text}")
endif()
