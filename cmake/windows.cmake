# The Windows programs: linked statically, so that they need nothing beside the system DLLs.
enable_language(RC)

set(MANIFEST ${CMAKE_SOURCE_DIR}/res/installer.manifest)
set(DESCRIPTION "RA6V Time-Display Installer")
set(FILENAME TimeDisplayInstaller.exe)
configure_file(${CMAKE_SOURCE_DIR}/res/version.rc.in ${CMAKE_BINARY_DIR}/generated/installer.rc
               @ONLY)

add_library(installer_registry_win STATIC locate/registry_win.cpp)
target_link_libraries(installer_registry_win PUBLIC installer_core)

add_executable(TimeDisplayInstaller WIN32
  ui/main_window_win.cpp
  ${CMAKE_BINARY_DIR}/generated/installer.rc)
target_link_libraries(TimeDisplayInstaller PRIVATE installer_registry_win)
target_link_options(TimeDisplayInstaller PRIVATE -static)
set_target_properties(TimeDisplayInstaller PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_SOURCE_DIR}/dist)
