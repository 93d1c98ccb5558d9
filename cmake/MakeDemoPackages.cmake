# The demo's installable packages, one of each kind the navigator installs, made from the
# trees in resources/demo/package-sources (so that no binary archive is committed):
#   InklineD100Utility          -> InklineUtility-1.3.0.zip (the maker's application folder)
#   InklineD100Driver           -> inkline-d100-driver_2.4.1_all.deb (a Debian package)
#   InklineD100Profiles         -> InklineD100Profiles-1.1.0.tar (unpacked over the root)
#   InklineD100FirmwareUpdater  -> InklineD100FirmwareUpdater.dmg (an ISO 9660 image holding
#                                  the updater application and its firmware image)

function(suite_demo_package_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Making a demo package failed: ${ARGN}\n${output}")
    endif()
endfunction()

# A fresh copy of a package's source tree with the modes packages expect (a checkout may have
# other ones): folders 755, files 644, programs under Contents/MacOS 755.
function(suite_demo_package_stage source staging result)
    file(REMOVE_RECURSE "${staging}")
    file(MAKE_DIRECTORY "${staging}")
    file(COPY "${source}/" DESTINATION "${staging}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    file(GLOB_RECURSE programs LIST_DIRECTORIES false "${staging}/*/Contents/MacOS/*")
    foreach(program IN LISTS programs)
        file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
            GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
    set(${result} "${staging}" PARENT_SCOPE)
endfunction()

# An archive of the named top-level entries of a folder, in a format of `cmake -E tar`.
function(suite_demo_package_archive folder format output)
    file(GLOB entries RELATIVE "${folder}" "${folder}/*")
    list(SORT entries)
    get_filename_component(out_dir "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${out_dir}")
    file(REMOVE "${output}")
    suite_demo_package_run("${CMAKE_COMMAND}" -E chdir "${folder}"
        "${CMAKE_COMMAND}" -E tar cf "${output}" --format=${format} ${entries})
endfunction()

function(suite_make_demo_packages sources packages staging_root)
    if(NOT DPKG_DEB OR NOT XORRISO)
        message(FATAL_ERROR "dpkg-deb and xorriso are needed for the demo packages")
    endif()
    suite_demo_package_stage("${sources}/InklineD100Utility" "${staging_root}/utility" staged)
    suite_demo_package_archive("${staged}" zip
        "${packages}/InklineD100Utility/InklineUtility-1.3.0.zip")

    suite_demo_package_stage("${sources}/InklineD100Profiles" "${staging_root}/profiles" staged)
    suite_demo_package_archive("${staged}" gnutar
        "${packages}/InklineD100Profiles/InklineD100Profiles-1.1.0.tar")

    suite_demo_package_stage("${sources}/InklineD100Driver" "${staging_root}/driver" staged)
    file(MAKE_DIRECTORY "${packages}/InklineD100Driver")
    suite_demo_package_run("${DPKG_DEB}" --root-owner-group --build "${staged}"
        "${packages}/InklineD100Driver/inkline-d100-driver_2.4.1_all.deb")

    suite_demo_package_stage("${sources}/InklineD100FirmwareUpdater" "${staging_root}/updater"
        staged)
    file(MAKE_DIRECTORY "${packages}/InklineD100FirmwareUpdater")
    file(REMOVE "${packages}/InklineD100FirmwareUpdater/InklineD100FirmwareUpdater.dmg")
    suite_demo_package_run("${XORRISO}" -as mkisofs -quiet -R -J -V KD100FWUPD
        -o "${packages}/InklineD100FirmwareUpdater/InklineD100FirmwareUpdater.dmg" "${staged}")
    file(REMOVE_RECURSE "${staging_root}")
endfunction()
