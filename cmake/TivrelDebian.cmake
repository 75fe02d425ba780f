# SPDX-License-Identifier: MIT
# Debian packages, one for each install component, made by `cpack -G DEB` in a build directory:
#
#   component  package         holds
#   tivrel     tivrel          the tool, the window, their manual pages, desktop entry, icon and
#                              bash completion
#   dev        libtivrel-dev   the headers, the static library, the CMake package and tivrel.pc
#   python     python3-tivrel  the Python module, in /usr/lib/python3/dist-packages
#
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

set(TIVREL_DEBIAN_MAINTAINER "Tivrel developers <developers@tivrel.invalid>")

# Every package carries the project's copyright notice and a changelog in its documentation
# folder, as Debian's policy asks of every binary package. They are added to the packages alone
# (TivrelDebianDocs.cmake), not to an install from a build, where a folder named after a package
# would stand for a package that is not there.
set(tivrel_debian_doc_dir "${PROJECT_BINARY_DIR}/debian-doc")
string(TIMESTAMP tivrel_debian_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${tivrel_debian_doc_dir}/changelog"
"tivrel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${TIVREL_DEBIAN_MAINTAINER}  ${tivrel_debian_date}
")
execute_process(COMMAND gzip -9 -n -f -k "${tivrel_debian_doc_dir}/changelog"
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_TIVREL_DEBIAN_DOCS "${PROJECT_SOURCE_DIR}/cmake/TivrelDebian.copyright"
                             "${tivrel_debian_doc_dir}/changelog.gz")
set(tivrel_components tivrel dev)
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

set(CPACK_DEBIAN_TIVREL_PACKAGE_NAME tivrel)
set(CPACK_DEBIAN_TIVREL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TIVREL_DESCRIPTION
"text codec with Base64's layout and a key of your own: tool and window
Tivrel writes any bytes as text with the bit layout of Base64, but in the
characters of a replaceable 65-character key: 64 digits and a pad character.
Only the same key reads the text back, and decoding never fails: any text
reads as bytes by fixed rules.

This package holds the command-line tool tivrel, which encodes and decodes
files and pipes in constant memory, and the desktop window
tivrel-demo for encoding, decoding and trying keys by hand.

Tivrel is an encoding, not encryption: it does not protect a secret.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtivrel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
"text codec with Base64's layout and a key of your own: C++ library
Tivrel writes any bytes as text with the bit layout of Base64, but in the
characters of a replaceable 65-character key: 64 digits and a pad character.
Its vector kernels run at a large fraction of memcpy's speed with any key.

This package holds what C++20 programs need to use the codec: the headers,
the static library, a CMake package (find_package(Tivrel), target
Tivrel::codec) and a pkg-config file (tivrel).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tivrel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is built for one minor version of Python 3.
if(TIVREL_PYTHON_VERSION)
    string(REPLACE "." ";" tivrel_python_version "${TIVREL_PYTHON_VERSION}")
    list(GET tivrel_python_version 1 tivrel_python_minor)
    math(EXPR tivrel_python_next_minor "${tivrel_python_minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${TIVREL_PYTHON_VERSION}), python3 (<< 3.${tivrel_python_next_minor})")
endif()
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"text codec with Base64's layout and a key of your own: Python 3 module
Tivrel writes any bytes as text with the bit layout of Base64, but in the
characters of a replaceable 65-character key: 64 digits and a pad character.

This package holds the Python 3 module tivrel: tivrel.encode(data, key) and
tivrel.decode(text, key) over bytes, bytearray, memoryview and str, a Codec
class to keep a key's tables, and streaming Encoder and Decoder objects. It
runs at the speed of the C++ library, many times faster than base64 with
bytes.translate, and releases the GIL while it codes a large input.")

include(CPack)
