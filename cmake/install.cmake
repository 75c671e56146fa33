# What an install puts where, in two components that become the two Debian packages:
# `tools`, the programs with their manual pages, and `development`, the libraries, their
# public headers (see fli_public_headers), a CMake package and a pkg-config file. Each has
# the licence and the changelog in the folder of its package's documentation.

# Each program goes with its manual page, man/PROGRAM.1, installed compressed.
set(programs quillop vantreel flimake)
install(TARGETS ${programs} COMPONENT tools)
foreach(program ${programs})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/man/${program}.1 > ${page}
    DEPENDS man/${program}.1)
  list(APPEND pages ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()

# The libraries and a package for find_package(fli), with fli::core and fli::writer.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/fli)
install(TARGETS flicore fliwrite EXPORT fli ARCHIVE COMPONENT development)
install(EXPORT fli NAMESPACE fli:: FILE fliTargets.cmake DESTINATION ${package_dir}
  COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/fliConfig.cmake.in ${PROJECT_BINARY_DIR}/fliConfig.cmake
  INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/fliConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/fliConfig.cmake ${PROJECT_BINARY_DIR}/fliConfigVersion.cmake
  DESTINATION ${package_dir} COMPONENT development)

# The same for projects that do not use CMake: pkg-config --cflags --libs fli.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PC_PREFIX_FROM_HERE /${pc_dir} /)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_HERE "${PC_PREFIX_FROM_HERE}")
list(TRANSFORM CMAKE_DL_LIBS PREPEND -l OUTPUT_VARIABLE PC_SYSTEM_LIBS)
configure_file(cmake/fli.pc.in ${PROJECT_BINARY_DIR}/fli.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/fli.pc DESTINATION ${pc_dir} COMPONENT development)

# The licence in Debian's machine-readable form: its copyright line, then its terms, each
# line indented and each empty line a lone full stop.
file(STRINGS LICENSE licence_lines)
list(FILTER licence_lines EXCLUDE REGEX "^MIT License$")
set(LICENSE_TERMS "")
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)")
    set(LICENSE_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    string(APPEND LICENSE_TERMS " .\n")
  else()
    string(APPEND LICENSE_TERMS " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n( \\.\n)*" "" LICENSE_TERMS "${LICENSE_TERMS}")
string(REGEX REPLACE "\n$" "" LICENSE_TERMS "${LICENSE_TERMS}")
configure_file(cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/cmake/changelog > ${changelog}
  DEPENDS cmake/changelog)
add_custom_target(install_documents ALL DEPENDS ${pages} ${changelog})
set(components tools development)
set(packages fli-tools libfli-dev)
foreach(component package IN ZIP_LISTS components packages)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(cmake/package.cmake)
