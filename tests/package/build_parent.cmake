# SPDX-License-Identifier: MIT
# Builds and runs the parent project, then installs it twice: by default only the parent's own
# program may be installed; with TIVREL_INSTALL=ON the library's dev files come too.
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(hidden)
foreach(package IN ITEMS Qt6 GTest benchmark OpenSSL Python Python3 pybind11)
    list(APPEND hidden "-DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON")
endforeach()
run("${CMAKE_COMMAND}" -S "${PARENT_SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
    "-DTIVREL_SOURCE_DIR=${SOURCE_DIR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" ${hidden})
run("${CMAKE_COMMAND}" --build "${build}")
run("${build}/consumer")

run("${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK_DIR}/default")
file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}/default" "${WORK_DIR}/default/*")
if(NOT installed STREQUAL "bin/consumer")
    message(FATAL_ERROR "installing the parent installed more than its program: ${installed}")
endif()

run("${CMAKE_COMMAND}" -DTIVREL_INSTALL=ON "${build}")
run("${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK_DIR}/with-tivrel")
foreach(file IN ITEMS include/tivrel/codec.h include/tivrel/stream.h include/tivrel/export.h)
    if(NOT EXISTS "${WORK_DIR}/with-tivrel/${file}")
        message(FATAL_ERROR "TIVREL_INSTALL=ON did not install ${file}")
    endif()
endforeach()
file(GLOB_RECURSE packages "${WORK_DIR}/with-tivrel/*/TivrelConfig.cmake" "${WORK_DIR}/with-tivrel/*/tivrel.pc")
list(LENGTH packages package_count)
if(NOT package_count EQUAL 2)
    message(FATAL_ERROR "TIVREL_INSTALL=ON did not install the CMake package and tivrel.pc: ${packages}")
endif()
