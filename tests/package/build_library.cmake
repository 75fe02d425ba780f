# SPDX-License-Identifier: MIT
# Builds the library alone from the source tree, as a static or a shared library (SHARED), and
# installs it into a fresh prefix as install_dev.cmake does. The build folder is kept, so that
# later runs build only what changed.
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DCMAKE_BUILD_TYPE=Release "-DBUILD_SHARED_LIBS=${SHARED}" "-DTIVREL_WERROR=${WERROR}"
    -DTIVREL_BUILD_TESTS=OFF -DTIVREL_BUILD_BENCH=OFF -DTIVREL_BUILD_CLI=OFF
    -DTIVREL_BUILD_APP=OFF -DTIVREL_BUILD_PYTHON=OFF)
run("${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target tivrel_codec)
include("${CMAKE_CURRENT_LIST_DIR}/install_dev.cmake")
