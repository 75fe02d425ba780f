# SPDX-License-Identifier: MIT
# Installs the codec for other programs, in two install components, as a distribution splits a
# library into packages:
#   runtime  the shared library itself (libtivrel.so.1 and its file), what programs need to run
#   dev      what builds need: the headers, the static library or the shared library's link name
#            libtivrel.so, a CMake package (find_package(Tivrel CONFIG REQUIRED), then link
#            Tivrel::codec) and a pkg-config file (pkg-config --cflags --libs tivrel)
# A static build leaves runtime empty.
include(CMakePackageConfigHelpers)

set(TIVREL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tivrel")

install(TARGETS tivrel_codec EXPORT TivrelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT TivrelTargets
    NAMESPACE Tivrel::
    DESTINATION ${TIVREL_CMAKE_DIR}
    COMPONENT dev)

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/TivrelConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/TivrelConfig.cmake"
    INSTALL_DESTINATION ${TIVREL_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/TivrelConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)

install(FILES
    "${PROJECT_BINARY_DIR}/TivrelConfig.cmake"
    "${PROJECT_BINARY_DIR}/TivrelConfigVersion.cmake"
    DESTINATION ${TIVREL_CMAKE_DIR}
    COMPONENT dev)

# The pkg-config file finds the prefix from its own place, so the installed tree can move. A
# static library tells its users so, as the CMake package does; it needs nothing beyond the C++
# runtime that a C++ compiler links anyway.
set(TIVREL_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(tivrel_pc_prefix "${CMAKE_INSTALL_PREFIX}")
    set(tivrel_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
    file(RELATIVE_PATH tivrel_pc_up "/prefix/${TIVREL_PC_DIR}" "/prefix")
    string(REGEX REPLACE "/$" "" tivrel_pc_up "${tivrel_pc_up}")
    set(tivrel_pc_prefix "\${pcfiledir}/${tivrel_pc_up}")
    set(tivrel_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(tivrel_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(tivrel_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(tivrel_pc_cflags "")
get_target_property(tivrel_codec_type tivrel_codec TYPE)
if(tivrel_codec_type STREQUAL "STATIC_LIBRARY")
    set(tivrel_pc_cflags " -DTIVREL_STATIC_DEFINE")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/tivrel.pc.in" "${PROJECT_BINARY_DIR}/tivrel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tivrel.pc" DESTINATION ${TIVREL_PC_DIR} COMPONENT dev)
