# The native command line as a Linux user gets it: the program, its manual page and its bash
# completion, installed by `cmake --install` where man and bash look for them under any prefix
# (/usr/local, ~/.local), and packed by release.cmake into the release's tarball.
include(GNUInstallDirs)

# The release's program runs on any x86_64 Linux with nothing installed: glibc linked in
# statically, as a position-independent program so that it still gets ASLR. Debian's
# musl-tools has no C++ library to link a C++ program against. A static glibc still loads
# shared libraries for user and host lookups, and warns at the link of a program that makes
# them: those warnings fail the link, so that the program never comes to need one.
option(TIME_DISPLAY_STATIC "Link timedisplay statically (the release's build)" OFF)
if(TIME_DISPLAY_STATIC)
  set_target_properties(timedisplay PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Unused functions dropped and symbols stripped: about a fifth less of a program that is
  # mostly the C and C++ libraries.
  foreach(target timedisplay installer_core prefix_locate)
    target_compile_options(${target} PRIVATE -ffunction-sections)
  endforeach()
  target_link_options(timedisplay PRIVATE -static-pie -s -Wl,--gc-sections -Wl,--fatal-warnings)
endif()

# The manual page carries the version and the date of its entry in the changelog, so that
# the same commit makes the same page on any day.
set(TIME_DISPLAY_DATE "")
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md version_heading
     REGEX "^## ${PROJECT_VERSION} \\([0-9-]+\\)")
if(version_heading MATCHES "\\(([0-9-]+)\\)")
  set(TIME_DISPLAY_DATE ${CMAKE_MATCH_1})
endif()
set(TIME_DISPLAY_MANUAL ${CMAKE_BINARY_DIR}/generated/timedisplay.1)
configure_file(${CMAKE_SOURCE_DIR}/docs/timedisplay.1.in ${TIME_DISPLAY_MANUAL} @ONLY)

# Fixed modes for the folders the install makes, whatever the umask: the tarball records them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS timedisplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linux)
install(FILES ${TIME_DISPLAY_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT linux)
# bash-completion loads a command's completion, named for the command, from
# share/bash-completion/completions under ~/.local, /usr/local and /usr when Tab is first
# pressed after it.
install(FILES ${CMAKE_SOURCE_DIR}/completion/timedisplay.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME timedisplay COMPONENT linux)
