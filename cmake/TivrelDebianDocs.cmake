# SPDX-License-Identifier: MIT
# Run by CPack after it has installed the files of the packages into its staging folder, one
# folder for each install component: puts the copyright notice and the changelog into each
# package's documentation folder, usr/share/doc/<package>.
foreach(tivrel_component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${tivrel_component}" tivrel_upper)
    set(tivrel_package "${CPACK_DEBIAN_${tivrel_upper}_PACKAGE_NAME}")
    set(tivrel_root "${CPACK_TEMPORARY_DIRECTORY}/${tivrel_component}")
    if(NOT tivrel_package OR NOT IS_DIRECTORY "${tivrel_root}")
        message(FATAL_ERROR "No package or no staged files for the install component ${tivrel_component}")
    endif()
    set(tivrel_doc "${tivrel_root}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${tivrel_package}")
    # Copied, not installed: file(INSTALL) would put the files below DESTDIR, which CPack sets.
    file(MAKE_DIRECTORY "${tivrel_doc}")
    foreach(tivrel_source IN LISTS CPACK_TIVREL_DEBIAN_DOCS)
        get_filename_component(tivrel_name "${tivrel_source}" NAME)
        file(COPY_FILE "${tivrel_source}" "${tivrel_doc}/${tivrel_name}")
        file(CHMOD "${tivrel_doc}/${tivrel_name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
endforeach()
