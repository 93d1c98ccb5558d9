# The Debian package (cpack -G DEB in the build tree, or scripts/package.sh):
# vantle-suite_<version>_amd64.deb with the application folders under the installation prefix
# (/opt/vantle-suite), the desktop integration files and the polkit action in the system's
# folders, and the dependencies that dpkg-shlibdeps finds for the programs.

set(SUITE_PACKAGE_MAINTAINER "Vantle suite maintainers <vantle-suite@maintainers.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

# Files only the package carries (its copyright and changelog, the lintian overrides): their
# own component, left out of a plain `cmake --install`.
set(package_doc_dir "/usr/share/doc/vantle-suite")
string(TIMESTAMP SUITE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(package_files "${PROJECT_BINARY_DIR}/package")
configure_file("${PROJECT_SOURCE_DIR}/resources/package/changelog.in"
    "${package_files}/changelog" @ONLY)
# Debian wants the changelog compressed at the highest level, without name or time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
    OUTPUT "${package_files}/changelog.gz"
    COMMAND "${GZIP_PROGRAM}" -9nkf "${package_files}/changelog"
    DEPENDS "${package_files}/changelog"
    COMMENT "Compressing the package's changelog"
    VERBATIM)
add_custom_target(suite_package_files ALL DEPENDS "${package_files}/changelog.gz")
install(FILES "${PROJECT_SOURCE_DIR}/resources/package/copyright"
    "${package_files}/changelog.gz"
    DESTINATION "${package_doc_dir}" COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/resources/package/lintian-overrides"
    DESTINATION /usr/share/lintian/overrides RENAME vantle-suite
    COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantle-suite)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Message-channel client with its launcher, and an update navigator")
# The long description's lines stay within the 80 columns Debian's tools show.
set(CPACK_PACKAGE_DESCRIPTION
    "Vantle shows the message channels that manufacturers publish for the products
you have registered; its background launcher checks for news on a schedule.
Fetchwell finds the printers and scanners of its maker and shows the software
updates that are due for them.")
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs' libraries, from dpkg-shlibdeps; the X11/Wayland platform plugins Qt loads at
# run time; pkexec for the navigator's privileged helper and xdg-open for opening files and
# links in other programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, xdg-utils")
set(CPACK_STRIP_FILES ON)
# Install with DESTDIR, so the prefix recorded in the files (desktop entries, polkit action) is
# the installed one and the system folders outside the prefix land in the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Everything a plain installation has, and the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
