# The Windows programs: linked statically, so that they need nothing beside the system DLLs.
enable_language(RC)
set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreaded)

function(link_statically target)
  if(MINGW)
    target_link_options(${target} PRIVATE -static -s)
  endif()
endfunction()

# Our own code throws nothing and asks no types at run time, so it carries no exception or
# unwind tables and no type information. Each function gets a section of its own, so that the
# linker of an exe can drop those that nothing calls (see shrink_program). -fdata-sections is
# left out: it moves the zero-filled buffers out of .bss into bytes of the file.
function(build_for_size target)
  if(MINGW)
    set(flags -ffunction-sections -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${flags}>")
  endif()
endfunction()

# The two programs of the release, at most 32 KiB each (the import check holds them to it).
# LTO would take about 1 KB more off each, but the libraries are shared with the test
# programs, which would then run code compiled another way than the exes'.
function(shrink_program target)
  build_for_size(${target})
  if(MINGW)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()

# Gives target its version information and manifest. The window asks for highestAvailable: an
# administrator is then asked to elevate, which writing under Program Files needs.
function(add_windows_resources target description level)
  set(DESCRIPTION "${description}")
  set(FILENAME "${target}.exe")
  set(EXECUTION_LEVEL "${level}")
  set(MANIFEST ${CMAKE_BINARY_DIR}/generated/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/res/app.manifest.in ${MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/res/version.rc.in
                 ${CMAKE_BINARY_DIR}/generated/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/generated/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${MANIFEST};${CMAKE_BINARY_DIR}/generated/version.h")
endfunction()

build_for_size(installer_core)

add_library(installer_registry_win STATIC locate/registry_win.cpp)
target_link_libraries(installer_registry_win PUBLIC installer_core)
build_for_size(installer_registry_win)

add_library(installer_window_win STATIC ui/main_window_win.cpp)
target_link_libraries(installer_window_win PUBLIC installer_registry_win)
build_for_size(installer_window_win)

add_executable(TimeDisplayInstaller WIN32 ui/winmain_win.cpp)
add_windows_resources(TimeDisplayInstaller "RA6V Time-Display Installer" highestAvailable)
target_link_libraries(TimeDisplayInstaller PRIVATE installer_window_win)
link_statically(TimeDisplayInstaller)
shrink_program(TimeDisplayInstaller)

# The console companion asks for no elevation: scripts run it as whoever they are.
add_windows_resources(timedisplay "RA6V Time-Display command line" asInvoker)
target_link_libraries(timedisplay PRIVATE installer_registry_win)
link_statically(timedisplay)
shrink_program(timedisplay)
