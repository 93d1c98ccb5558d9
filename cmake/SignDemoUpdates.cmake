# Makes and signs the demo's update tree at build time (cmake -P):
#   -DSOURCE=<resources/demo/updates> -DSERVED=<build/demo/updates> -DKEY_DIR=<private folder>
#   -DTRUSTED_KEYS=<demo root's trusted key folder> -DOPENSSL=<openssl program>
#   -DPACKAGE_SOURCES=<resources/demo/package-sources> -DDPKG_DEB=<dpkg-deb> -DXORRISO=<xorriso>
# The installable packages are made from PACKAGE_SOURCES (see MakeDemoPackages.cmake).
# The key pair is made once per build tree; its private half never leaves KEY_DIR. The served
# tree is a copy of SOURCE with "<file>.sig" (RSA-PSS, SHA-256) beside every package and
# firmware file, and the public key goes into the demo root's trusted key folder.

set(key "${KEY_DIR}/demo-signing-key.pem")
if(NOT EXISTS "${key}")
    file(MAKE_DIRECTORY "${KEY_DIR}")
    file(CHMOD "${KEY_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(COMMAND "${OPENSSL}" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072
            -out "${key}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The demo signing key could not be made")
    endif()
    file(CHMOD "${key}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

file(MAKE_DIRECTORY "${TRUSTED_KEYS}")
execute_process(COMMAND "${OPENSSL}" pkey -in "${key}" -pubout -out "${TRUSTED_KEYS}/demo.pem"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The demo public key could not be written")
endif()

file(REMOVE_RECURSE "${SERVED}")
file(MAKE_DIRECTORY "${SERVED}")
file(COPY "${SOURCE}/" DESTINATION "${SERVED}")
include("${CMAKE_CURRENT_LIST_DIR}/MakeDemoPackages.cmake")
suite_make_demo_packages("${PACKAGE_SOURCES}" "${SERVED}/packages" "${KEY_DIR}/../package-staging")

file(GLOB_RECURSE signed LIST_DIRECTORIES false "${SERVED}/packages/*" "${SERVED}/firmware/*")
foreach(file IN LISTS signed)
    if(file MATCHES "\\.sig$")
        continue()
    endif()
    execute_process(COMMAND "${OPENSSL}" dgst -sha256 -sigopt rsa_padding_mode:pss
            -sigopt rsa_pss_saltlen:digest -sign "${key}" -out "${file}.sig" "${file}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${file} could not be signed")
    endif()
endforeach()
