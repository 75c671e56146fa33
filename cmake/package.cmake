# The Debian package of the programs and their manual pages: cpack -G DEB in the build folder.
# The libraries and headers stay out of it; `cmake --install` puts them where asked.
set(CPACK_PACKAGE_NAME fli-tools)
set(CPACK_PACKAGE_CONTACT "fli-tools maintainers <fli-tools@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "quillop writes a copy of an FLI animation (320x200, 256 colours) whose even\n"
  "pixel rows are blanked, showing each frame in a window as it works, and then\n"
  "plays the copy until a key is pressed. vantreel plays every FLI file of the\n"
  "current directory once, each at its own speed. flimake makes an FLI animation\n"
  "from PNG frames.")
# Only the programs and their manual pages.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};tools;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The window's library is opened at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libsdl2-2.0-0)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
