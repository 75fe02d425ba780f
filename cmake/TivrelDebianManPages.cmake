# SPDX-License-Identifier: MIT
# Run by CPack after it has installed the files of the packages into its staging folder: Debian
# has manual pages compressed with gzip -9n, so every one there is compressed in place.
file(GLOB_RECURSE tivrel_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(tivrel_file IN LISTS tivrel_staged)
    if(tivrel_file MATCHES "/share/man/[^/]+/[^/]+$" AND NOT tivrel_file MATCHES "\\.gz$"
       AND NOT IS_SYMLINK "${tivrel_file}")
        execute_process(COMMAND gzip -9 -n -f "${tivrel_file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
