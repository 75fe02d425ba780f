# SPDX-License-Identifier: MIT
# Builds a program with one compiler line, its flags from pkg-config --cflags --libs tivrel and
# the installed tivrel.pc, and runs it. A shared library is found at run time through the
# library folder that tivrel.pc names.
include("${CMAKE_CURRENT_LIST_DIR}/run.cmake")
file(GLOB_RECURSE pc_files "${PREFIX}/*/tivrel.pc")
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
    message(FATAL_ERROR "expected one tivrel.pc below ${PREFIX}, found: ${pc_files}")
endif()
get_filename_component(pc_dir "${pc_files}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")

function(pkg_config out)
    execute_process(COMMAND "${PKG_CONFIG}" ${ARGN} tivrel
                    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "pkg-config ${ARGN} tivrel failed (${result})")
    endif()
    separate_arguments(words UNIX_COMMAND "${text}")
    set(${out} ${words} PARENT_SCOPE)
endfunction()

pkg_config(flags --cflags --libs)
set(run_path)
if(SHARED)
    pkg_config(libdir --variable=libdir)
    set(run_path "-Wl,-rpath,${libdir}")
endif()
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
message(STATUS "pkg-config --cflags --libs tivrel: ${flags}")
run("${CXX_COMPILER}" ${cxx_flags} -std=c++20 "${SOURCE}" -o "${WORK_DIR}/consumer" ${flags} ${run_path})
run("${WORK_DIR}/consumer")
