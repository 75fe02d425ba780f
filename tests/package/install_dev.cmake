# SPDX-License-Identifier: MIT
# Installs what a build gives other programs (the runtime component, with a shared library, and the
# dev component: headers, the library's link name or static archive, the CMake package and
# tivrel.pc) into a fresh prefix, as the runtime and dev packages of a distribution would.
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")
file(REMOVE_RECURSE "${PREFIX}")
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()
foreach(component IN ITEMS runtime dev)
    run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component ${component} ${config_args})
endforeach()
