# What a release holds and how CPack packs it. Each platform's build packs its own programs as
# a component named for the platform, with the player's documents beside them;
# scripts/release.sh runs cpack in each build and lists every package in dist/SHA256SUMS.
#
# The bytes of a package depend on nothing but the sources and the tools: cpack takes the
# entries' times from SOURCE_DATE_EPOCH and the file modes from the install rules, and a
# component's files are packed in sorted order, not in the order the folder lists them.
# release.sh runs it under fakeroot, so that the owner recorded is 0 whoever packs, and in UTC,
# since a ZIP archive keeps local times.
if(WIN32)
  set(release_component win32)
  set(CPACK_GENERATOR ZIP)
  # Notepad before Windows 10 shows a text with bare line feeds as one line.
  set(release_newlines CRLF)
  set(release_readme docs/README.txt.in)
  set(release_docs_install)
  install(TARGETS TimeDisplayInstaller timedisplay RUNTIME DESTINATION . COMPONENT win32)
  set(CPACK_PACKAGE_NAME TimeDisplayInstaller)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${release_component})
  # The files sit at the top of the package; unpacking makes the folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # The native command line with its manual page and completion, as cmake/linux.cmake installs
  # them (bin/, share/man/man1/, share/bash-completion/completions/), in one folder: copying
  # its bin and share into ~/.local installs them. A tarball with the folder inside, as Linux
  # archives have.
  set(release_component linux)
  set(CPACK_GENERATOR TGZ)
  set(release_newlines UNIX)
  set(release_readme docs/README-linux.txt.in)
  # `cmake --install` leaves the documents out; they are the tarball's, for its reader.
  set(release_docs_install EXCLUDE_FROM_ALL)
  set(CPACK_PACKAGE_NAME timedisplay)
  string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} release_machine)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${release_machine})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# The player's README, the licence and the changelog, at the top of the package.
set(release_docs)
foreach(doc ${release_readme} LICENSE CHANGELOG.md)
  get_filename_component(name ${doc} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  # Each package's README is README.txt in it.
  string(REPLACE "README-linux" "README" name ${name})
  set(copy ${CMAKE_BINARY_DIR}/release/${release_component}/${name})
  configure_file(${CMAKE_SOURCE_DIR}/${doc} ${copy} @ONLY NEWLINE_STYLE ${release_newlines})
  list(APPEND release_docs ${copy})
endforeach()
install(FILES ${release_docs} DESTINATION . COMPONENT ${release_component}
        ${release_docs_install})

# A component install is what sorts the entries; all of them go into the one package.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${release_component})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
