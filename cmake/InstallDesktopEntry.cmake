# Installs one desktop entry (install time): its Exec program becomes <prefix>/bin/<program>,
# so the entry runs the installed program whether or not bin/ is on PATH.
#
#   SUITE_ENTRY_SOURCE       the entry in the source tree (Exec=<program> [arguments])
#   SUITE_ENTRY_DESTINATION  folder of the installed entry (absolute)

file(READ "${SUITE_ENTRY_SOURCE}" entry)
string(REGEX REPLACE "\nExec=([^ \n]+)" "\nExec=${CMAKE_INSTALL_PREFIX}/bin/\\1" entry "${entry}")
get_filename_component(name "${SUITE_ENTRY_SOURCE}" NAME)
set(destination "$ENV{DESTDIR}${SUITE_ENTRY_DESTINATION}/${name}")
message(STATUS "Installing: ${destination}")
file(WRITE "${destination}" "${entry}")
file(CHMOD "${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
