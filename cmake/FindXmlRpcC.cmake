# Finds the C and C++ libraries of xmlrpc-c (Debian: libxmlrpc-c++8-dev, libxmlrpc-core-c3-dev),
# which ship no pkg-config files, and defines imported targets:
#   XmlRpcC::core    values, XML encoding and decoding (libxmlrpc++ and the C layers below it)
#   XmlRpcC::client  the client with its curl transport
#   XmlRpcC::server  the method registry (libxmlrpc_server++)
#   XmlRpcC::abyss   the Abyss HTTP server (C interface)
# Imported targets give their include folder as a system folder, so the library's headers do
# not trip our warning flags.

include(FindPackageHandleStandardArgs)

find_path(XmlRpcC_INCLUDE_DIR NAMES xmlrpc-c/base.hpp)

set(_xmlrpcc_components
    xmlrpc_client++ xmlrpc_client xmlrpc_server++ xmlrpc_server xmlrpc_abyss
    xmlrpc++ xmlrpc xmlrpc_xmlparse xmlrpc_xmltok xmlrpc_util)
set(_xmlrpcc_required_vars XmlRpcC_INCLUDE_DIR)
foreach(lib IN LISTS _xmlrpcc_components)
    string(MAKE_C_IDENTIFIER "${lib}" var)
    find_library(XmlRpcC_${var}_LIBRARY NAMES ${lib})
    list(APPEND _xmlrpcc_required_vars XmlRpcC_${var}_LIBRARY)
endforeach()

find_package_handle_standard_args(XmlRpcC REQUIRED_VARS ${_xmlrpcc_required_vars})

if(XmlRpcC_FOUND AND NOT TARGET XmlRpcC::core)
    find_package(Threads REQUIRED)

    function(_xmlrpcc_add_target name)
        add_library(XmlRpcC::${name} INTERFACE IMPORTED)
        set(libs "")
        foreach(lib IN LISTS ARGN)
            if(TARGET ${lib})
                list(APPEND libs ${lib})
            else()
                string(MAKE_C_IDENTIFIER "${lib}" var)
                list(APPEND libs "${XmlRpcC_${var}_LIBRARY}")
            endif()
        endforeach()
        set_target_properties(XmlRpcC::${name} PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES "${XmlRpcC_INCLUDE_DIR}"
            INTERFACE_LINK_LIBRARIES "${libs}")
    endfunction()

    _xmlrpcc_add_target(core xmlrpc++ xmlrpc xmlrpc_xmlparse xmlrpc_xmltok xmlrpc_util)
    _xmlrpcc_add_target(client xmlrpc_client++ xmlrpc_client XmlRpcC::core)
    _xmlrpcc_add_target(server xmlrpc_server++ xmlrpc_server XmlRpcC::core)
    _xmlrpcc_add_target(abyss xmlrpc_abyss XmlRpcC::core Threads::Threads)
endif()

mark_as_advanced(XmlRpcC_INCLUDE_DIR)
