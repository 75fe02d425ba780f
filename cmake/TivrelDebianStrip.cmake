# SPDX-License-Identifier: MIT
# Run by CPack after it has installed the files of the packages into its staging folder: strips
# them as Debian's dh_strip does. CPack's own stripping leaves the compiler's .comment and .note
# sections in programs and shared objects, and does not touch static libraries, whose objects
# keep their debugging information (Debian's compiler flags have -g).
if(NOT CPACK_TIVREL_STRIP)
    return()
endif()
file(GLOB_RECURSE tivrel_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(tivrel_file IN LISTS tivrel_staged)
    if(IS_SYMLINK "${tivrel_file}")
        continue()
    endif()
    if(tivrel_file MATCHES "\\.a$")
        execute_process(COMMAND "${CPACK_TIVREL_STRIP}" --strip-debug --remove-section=.comment
                                --remove-section=.note --enable-deterministic-archives "${tivrel_file}"
                        COMMAND_ERROR_IS_FATAL ANY)
        continue()
    endif()
    file(READ "${tivrel_file}" tivrel_magic LIMIT 4 HEX)
    if(tivrel_magic STREQUAL "7f454c46")
        execute_process(COMMAND "${CPACK_TIVREL_STRIP}" --remove-section=.comment
                                --remove-section=.note "${tivrel_file}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
