# Installs the codec so that another project can say find_package(Tivrel CONFIG REQUIRED) and link
# Tivrel::codec.
include(CMakePackageConfigHelpers)

set(TIVREL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tivrel")

install(TARGETS tivrel_codec EXPORT TivrelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT TivrelTargets
    NAMESPACE Tivrel::
    DESTINATION ${TIVREL_CMAKE_DIR}
    COMPONENT dev)

configure_package_config_file(cmake/TivrelConfig.cmake.in
    "${PROJECT_BINARY_DIR}/TivrelConfig.cmake"
    INSTALL_DESTINATION ${TIVREL_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/TivrelConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)

install(FILES
    "${PROJECT_BINARY_DIR}/TivrelConfig.cmake"
    "${PROJECT_BINARY_DIR}/TivrelConfigVersion.cmake"
    DESTINATION ${TIVREL_CMAKE_DIR}
    COMPONENT dev)
