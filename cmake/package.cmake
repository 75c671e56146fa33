# The Debian packages, one per install component: cpack -G DEB in the build folder makes
# fli-tools (the programs) and libfli-dev (the libraries for other projects).
set(CPACK_PACKAGE_NAME fli-tools)
set(CPACK_PACKAGE_VENDOR "the fli-tools developers")
set(CPACK_PACKAGE_CONTACT "fli-tools maintainers <fli-tools@example.org>")
# Each package's description begins with a synopsis of its own, which a summary would precede.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME fli-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "tools for FLI and FLC animations: a line-slicing converter, a player, a maker
quillop writes a copy of an FLI animation (320x200, 256 colours), or of an FLC
of any size, whose even pixel rows are blanked, showing each frame in a window
as it works, and then plays the copy until a key is pressed. vantreel plays
every FLI and FLC file of the current directory once, each at its own speed.
flimake makes an FLI or FLC animation from PNG frames.")
# The window's library is opened at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS libsdl2-2.0-0)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libfli-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "library for FLI and FLC animations: reading, decoding, playing and writing
Static libraries and headers for programs that read, decode, play and write
FLI animations (320x200, 256 colours) and FLC animations of any size: libflicore (the format, screens,
decoding, reading, playback, and the video mode, key and clock services) and
libfliwrite (the encoders and the writer). Programs include <fli/flicore.h>
or <fli/fliwrite.h> and link with the CMake package fli or pkg-config fli.
A program that plays opens a window through SDL, loaded when it is needed.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_RECOMMENDS libsdl2-2.0-0)

include(CPack)
