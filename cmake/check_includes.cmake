# Fails when the patch engine or the target location includes anything of the user interface
# but the view they report through: calls go down the layers, and the view is the one seam
# they have upwards. Run with -DROOT=<source folder> -P check_includes.cmake.
set(allowed "ui/installer_view.h")
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/patch/*.h ${ROOT}/patch/*.cpp ${ROOT}/locate/*.h ${ROOT}/locate/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no sources under ${ROOT}/patch or ${ROOT}/locate")
endif()
set(offences "")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<]([./]*ui/[^\">]*)[\">]" AND NOT CMAKE_MATCH_1 STREQUAL allowed)
      string(APPEND offences "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "patch/ and locate/ may include only ${allowed} of ui/:${offences}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of patch/ and locate/ include no more of ui/ than ${allowed}")
