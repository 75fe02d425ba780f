# SPDX-License-Identifier: MIT
# The one date that the build writes into what it makes (the packages' files and changelog, the
# manual pages, the window's resources), so that the same sources build the same bytes whenever
# and wherever they are built: SOURCE_DATE_EPOCH when the caller sets it, as Debian's build tools
# do, otherwise the date of the last commit, otherwise that of debian/changelog's latest entry.
#
# TIVREL_SOURCE_DATE_EPOCH holds it in seconds since 1970, and every custom command of the build
# (rcc, help2man) runs with SOURCE_DATE_EPOCH set to it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TIVREL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(TIVREL_SOURCE_DATE_EPOCH "")
    find_program(TIVREL_GIT git)
    if(TIVREL_GIT AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
        execute_process(COMMAND "${TIVREL_GIT}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                        OUTPUT_VARIABLE TIVREL_SOURCE_DATE_EPOCH
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT TIVREL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        file(STRINGS "${PROJECT_SOURCE_DIR}/debian/changelog" tivrel_trailer REGEX "^ -- " LIMIT_COUNT 1)
        string(REGEX REPLACE "^ -- .*>  " "" tivrel_changelog_date "${tivrel_trailer}")
        execute_process(COMMAND date -u -d "${tivrel_changelog_date}" +%s
                        OUTPUT_VARIABLE TIVREL_SOURCE_DATE_EPOCH
                        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
endif()
if(NOT TIVREL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${TIVREL_SOURCE_DATE_EPOCH}', not a number of seconds")
endif()
set(TIVREL_SOURCE_DATE_EPOCH "${TIVREL_SOURCE_DATE_EPOCH}" CACHE INTERNAL
    "The build's date in seconds since 1970, found anew at every configure" FORCE)
# string(TIMESTAMP) takes its time from the environment's SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} "${TIVREL_SOURCE_DATE_EPOCH}")
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TIVREL_SOURCE_DATE_EPOCH}")
