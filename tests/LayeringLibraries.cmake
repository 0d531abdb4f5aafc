cmake_minimum_required(VERSION 3.25)

# layering.Includes (Layering.cmake) on a tree of its own, made here under
# -DWORK=<folder>: a header in angle brackets that is no library of its
# list, nor the standard library's or the system's, fails naming it, and so
# does a listed library's header outside the rows that wrap it; the
# standard library's, the system's and each wrapped library in its own row
# pass. Run with -DLAYERING=<Layering.cmake> -DWORK=<folder>.
file(REMOVE_RECURSE ${WORK})
function(source path)
  string(REPLACE ";" "\n" text "${ARGN}")
  file(WRITE ${WORK}/${path} "${text}\n")
endfunction()
source(src/session/Session.cpp "")
source(src/core/Fine.h "#include <vector>" "#include <sys/stat.h>" "#include <unistd.h>"
       "#include <immintrin.h>")
source(src/core/Unknown.cpp "#include <vector>" "#include <yaml-cpp/yaml.h>")
source(src/core/saveload/TextCheckCounting.cpp "#include <zlib.h>" "#include <libdeflate.h>"
       "#include \"core/Fine.h\"")
source(src/core/saveload/BeforeSaveMaking.cpp "#include <acl/libacl.h>" "#include <sys/acl.h>")
source(src/graph/Wrong.cpp "#include <zlib.h>" "#include <sys/acl.h>" "#include <cmath>")
source(apps/Main.cpp "")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${LAYERING}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
set(missed "")
foreach(want IN ITEMS
    "core/Unknown.cpp: #include <yaml-cpp/yaml.h>: no library of the list"
    "graph/Wrong.cpp: #include <zlib.h>"
    "graph/Wrong.cpp: #include <sys/acl.h>")
  string(FIND "${said}" "${want}" at)
  if(at LESS 0)
    list(APPEND missed "not named: ${want}")
  endif()
endforeach()
foreach(fine IN ITEMS "Fine.h" "TextCheckCounting" "BeforeSaveMaking" "<cmath>" "<vector>")
  string(FIND "${said}" "${fine}" at)
  if(NOT at LESS 0)
    list(APPEND missed "named, though allowed: ${fine}")
  endif()
endforeach()
if(rc EQUAL 0)
  list(APPEND missed "the check passed")
endif()
if(missed)
  list(JOIN missed "\n" text)
  message(FATAL_ERROR "Layering.cmake on its test tree:\n${text}\nIt said:\n${said}")
endif()
