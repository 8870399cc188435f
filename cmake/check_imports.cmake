# Fails when PROGRAM imports a DLL that a Windows system does not provide, such as the
# compiler's own runtime DLLs; when it lost its relocations, without which Windows cannot load
# it at a random address (ASLR); or when it is larger than MAX_BYTES (32 KiB unless given): the
# programs are a download, and growth past that means something large was linked in by
# accident. Run with -DOBJDUMP=... -DPROGRAM=... [-DMAX_BYTES=...] -P check_imports.cmake.
cmake_policy(SET CMP0057 NEW)
set(allowed KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll msvcrt.dll)
string(TOUPPER "${allowed}" allowed)
if(NOT DEFINED MAX_BYTES)
  math(EXPR MAX_BYTES "32 * 1024")
endif()

file(SIZE ${PROGRAM} bytes)
if(bytes GREATER MAX_BYTES)
  message(FATAL_ERROR "${PROGRAM} is ${bytes} bytes, over the limit of ${MAX_BYTES}")
endif()
message(STATUS "${bytes} bytes, limit ${MAX_BYTES}")

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the import table of ${PROGRAM}")
endif()
if(NOT dump MATCHES "\n[ \t]+DYNAMIC_BASE\n" OR NOT dump MATCHES "Base Relocation Directory \\[")
  message(FATAL_ERROR "${PROGRAM} cannot be moved: no DYNAMIC_BASE flag or no relocations")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no imports found in ${PROGRAM}")
endif()
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST allowed)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which Windows does not ship")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
