# SPDX-License-Identifier: MIT
# Debian packages, one for each install component, made by `cpack -G DEB` in a build directory,
# split as distributions split a library with a command-line and a desktop front end:
#
#   component  package         holds
#   tivrel     tivrel          the tool, its manual page and bash completion (needs only the C and
#                              C++ runtimes)
#   demo       tivrel-demo     the window, its manual page, desktop entry and icon (needs Qt 6)
#   dev        libtivrel-dev   the headers, the static library, the CMake package and tivrel.pc
#   python     python3-tivrel  the Python module and its type stubs, in /usr/lib/python3/dist-packages
#
# debian/ builds the same four packages with dpkg-buildpackage; their descriptions, sections, the
# maintainer, the copyright file and the changelog are read from there, so the two never part.
# scripts/package.sh builds them for release; tests/deb checks them.

# The tests build and package the sources in a build of their own, as scripts/package.sh does,
# so they are the same whatever this build is; they run where dpkg is, once, in the build
# without sanitizers.
find_program(TIVREL_DPKG_DEB dpkg-deb)
if(TIVREL_BUILD_TESTS AND TIVREL_DPKG_DEB AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    add_subdirectory("${PROJECT_SOURCE_DIR}/tests/deb" "${PROJECT_BINARY_DIR}/tests/deb")
endif()

# The packages hold the static library, which the tool, the window and the Python module link.
# A build of the shared library would need a package of its own for it, which there is not.
get_target_property(tivrel_codec_type tivrel_codec TYPE)
if(tivrel_codec_type STREQUAL "SHARED_LIBRARY")
    message(STATUS "No Debian packages from a build of the shared library: "
                   "scripts/package.sh makes them from a build of the static one")
    return()
endif()

# The fields of debian/control's stanzas, for the packages made here: TIVREL_CONTROL_<field> for
# the source stanza, TIVREL_CONTROL_<package>_<field> for each package; a description is turned
# from debian/control's form (continuation lines indented, " ." for an empty line) into CPack's.
file(STRINGS "${PROJECT_SOURCE_DIR}/debian/control" tivrel_control_lines)
set(tivrel_stanza "")
set(tivrel_field "")
foreach(tivrel_line IN LISTS tivrel_control_lines)
    if(tivrel_line MATCHES "^#")
        continue()
    elseif(tivrel_line MATCHES "^Package: (.+)$")
        set(tivrel_stanza "${CMAKE_MATCH_1}_")
        set(tivrel_field "")
    elseif(tivrel_line MATCHES "^([A-Za-z-]+): ?(.*)$")
        set(tivrel_field "TIVREL_CONTROL_${tivrel_stanza}${CMAKE_MATCH_1}")
        set(${tivrel_field} "${CMAKE_MATCH_2}")
    elseif(tivrel_line MATCHES "^ \\.$" AND tivrel_field)
        string(APPEND ${tivrel_field} "\n")
    elseif(tivrel_line MATCHES "^ (.*)$" AND tivrel_field)
        string(APPEND ${tivrel_field} "\n${CMAKE_MATCH_1}")
    endif()
endforeach()

# The maintainer is debian/control's unless the packager names one; the home page is given only
# where there is one.
set(TIVREL_DEBIAN_MAINTAINER "${TIVREL_CONTROL_Maintainer}" CACHE STRING
    "The Maintainer field of the Debian packages")
set(TIVREL_HOMEPAGE "" CACHE STRING "The project's home page, for the packages' Homepage field")

# The version of the packages is the project's, and debian/changelog's latest entry must be of it.
file(STRINGS "${PROJECT_SOURCE_DIR}/debian/changelog" tivrel_changelog_head LIMIT_COUNT 1)
if(NOT tivrel_changelog_head MATCHES "^tivrel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "debian/changelog's latest entry is not of version ${PROJECT_VERSION}: "
                        "${tivrel_changelog_head}")
endif()

# Every package carries the copyright file and the changelog in its documentation folder, as
# Debian's policy asks of every binary package. They are added to the packages alone
# (TivrelDebianDocs.cmake), not to an install from a build, where a folder named after a package
# would stand for a package that is not there.
set(tivrel_debian_doc_dir "${PROJECT_BINARY_DIR}/debian-doc")
file(MAKE_DIRECTORY "${tivrel_debian_doc_dir}")
file(COPY_FILE "${PROJECT_SOURCE_DIR}/debian/changelog" "${tivrel_debian_doc_dir}/changelog")
execute_process(COMMAND gzip -9 -n -f "${tivrel_debian_doc_dir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_TIVREL_DEBIAN_DOCS "${PROJECT_SOURCE_DIR}/debian/copyright"
                             "${tivrel_debian_doc_dir}/changelog.gz")
set(CPACK_TIVREL_SOURCE_DATE_EPOCH "${TIVREL_SOURCE_DATE_EPOCH}")
set(tivrel_components tivrel dev)
if(TARGET tivrel-demo)
    list(APPEND tivrel_components demo)
endif()
if(TARGET tivrel_python)
    list(APPEND tivrel_components python)
endif()

set(CPACK_PACKAGE_NAME tivrel)
set(CPACK_PACKAGE_VENDOR "Tivrel developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Each package has its own synopsis, the first line of its description below. CPack puts the
# project's summary in front of every description unless the summary is CPack's own default, so
# it is set to that default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "${TIVREL_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIVREL_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tivrel_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR, so that the install rules see the real prefix /usr and choose Debian's
# own places from it (the Python module's folder among them).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/TivrelDebianManPages.cmake"
                            "${CMAKE_CURRENT_LIST_DIR}/TivrelDebianStrip.cmake"
                            "${CMAKE_CURRENT_LIST_DIR}/TivrelDebianDocs.cmake")
set(CPACK_TIVREL_STRIP "${CMAKE_STRIP}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(tivrel_component_package IN ITEMS tivrel:tivrel demo:tivrel-demo dev:libtivrel-dev
                                          python:python3-tivrel)
    string(REPLACE ":" ";" tivrel_pair "${tivrel_component_package}")
    list(GET tivrel_pair 0 tivrel_component)
    list(GET tivrel_pair 1 tivrel_package)
    string(TOUPPER "${tivrel_component}" tivrel_upper)
    set(CPACK_DEBIAN_${tivrel_upper}_PACKAGE_NAME "${tivrel_package}")
    if(DEFINED TIVREL_CONTROL_${tivrel_package}_Section)
        set(CPACK_DEBIAN_${tivrel_upper}_PACKAGE_SECTION "${TIVREL_CONTROL_${tivrel_package}_Section}")
    else()
        set(CPACK_DEBIAN_${tivrel_upper}_PACKAGE_SECTION "${TIVREL_CONTROL_Section}")
    endif()
    if(NOT TIVREL_CONTROL_${tivrel_package}_Description)
        message(FATAL_ERROR "debian/control has no description of ${tivrel_package}")
    endif()
    set(CPACK_DEBIAN_${tivrel_upper}_DESCRIPTION "${TIVREL_CONTROL_${tivrel_package}_Description}")
endforeach()

# The module is built for one minor version of Python 3.
if(TIVREL_PYTHON_VERSION)
    string(REPLACE "." ";" tivrel_python_version "${TIVREL_PYTHON_VERSION}")
    list(GET tivrel_python_version 1 tivrel_python_minor)
    math(EXPR tivrel_python_next_minor "${tivrel_python_minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${TIVREL_PYTHON_VERSION}), python3 (<< 3.${tivrel_python_next_minor})")
endif()
if(TIVREL_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIVREL_HOMEPAGE}")
endif()
# CPack's own settings for the run of cpack, read from the build when it starts: the one date.
configure_file("${CMAKE_CURRENT_LIST_DIR}/TivrelCPackOptions.cmake.in"
               "${PROJECT_BINARY_DIR}/TivrelCPackOptions.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/TivrelCPackOptions.cmake")

include(CPack)
