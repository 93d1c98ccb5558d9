# Application folders in the build tree: <Name>.app/Contents/{Info.plist,MacOS,Resources}.

set(SUITE_VANTLE_BUNDLE "${PROJECT_BINARY_DIR}/Vantle.app")
set(SUITE_LAUNCHER_BUNDLE "${SUITE_VANTLE_BUNDLE}/Contents/Resources/VantleLauncher.app")
set(SUITE_FETCHWELL_BUNDLE "${PROJECT_BINARY_DIR}/Fetchwell.app")

# suite_bundle_executable(<target> <bundle dir>): the program lands in <bundle>/Contents/MacOS.
function(suite_bundle_executable target bundle)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS")
endfunction()
