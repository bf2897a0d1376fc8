# Install rules for the executables and the Debian package (CPack). Included at the end of the
# top-level CMakeLists, when every target exists; resources/CMakeLists.txt installs the rest.

# The tools install themselves (tools/*/CMakeLists.txt); the window program is installed here.
if(TARGET duoscope)
    install(TARGETS duoscope duoscope-askpass RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME duoscope)
set(CPACK_PACKAGE_VENDOR quillworks)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${DUOSCOPE_SITE}/tools/Duoscope")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "quillworks <duoscope@quillworks.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the shared libraries that the executables link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Remote sides run the user's own ssh.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openssh-client)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Duoscope shows two directory trees side by side and tags every file and
folder as unchanged, changed or extra. Files are compared by size and, on
request, by modification time; their contents are never read. Entering a
folder on one side moves the other side to the same place.
.
The package also holds duoscope-compare, which prints the same comparison of
two trees on a terminal, and duoscope-invoke, which runs one of the program's
commands from the command line.")

include(CPack)
