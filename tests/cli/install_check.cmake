# SPDX-License-Identifier: MIT
# Installs the built project into a scratch prefix and runs the installed tivrel from bin/.
file(REMOVE_RECURSE "${WORK_DIR}")
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${PROJECT_BUILD_DIR}" --prefix "${WORK_DIR}"
                        ${config_args}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result})")
endif()
execute_process(COMMAND "${WORK_DIR}/bin/tivrel" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^tivrel \\(Tivrel\\) ")
    message(FATAL_ERROR "the installed bin/tivrel did not run (${result}): ${version}")
endif()
# The manual pages and the bash completion go where man and bash-completion look for them.
foreach(file IN ITEMS share/man/man1/tivrel.1 share/bash-completion/completions/tivrel)
    if(NOT EXISTS "${WORK_DIR}/${file}")
        message(FATAL_ERROR "cmake --install did not install ${file}")
    endif()
endforeach()
if(EXISTS "${WORK_DIR}/bin/tivrel-demo" AND NOT EXISTS "${WORK_DIR}/share/man/man1/tivrel-demo.1")
    message(FATAL_ERROR "cmake --install installed tivrel-demo without its manual page")
endif()

# man finds the page under the prefix, and bash-completion's loader, which looks in
# share/bash-completion/completions of every directory in XDG_DATA_DIRS, finds the completion as
# on the first Tab and completes with it.
find_program(MAN man)
if(NOT MAN)
    message(FATAL_ERROR "man not found (scripts/install-deps.sh installs man-db)")
endif()
execute_process(COMMAND "${MAN}" -M "${WORK_DIR}/share/man" -w tivrel
                RESULT_VARIABLE result OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT found STREQUAL "${WORK_DIR}/share/man/man1/tivrel.1")
    message(FATAL_ERROR "man -M ${WORK_DIR}/share/man does not find tivrel(1) (${result}): ${found}")
endif()
set(loader /usr/share/bash-completion/bash_completion)
if(NOT EXISTS ${loader})
    message(FATAL_ERROR "${loader} not found (scripts/install-deps.sh installs bash-completion)")
endif()
execute_process(
    COMMAND bash --norc --noprofile -c [[
        source "$1"
        BASH_COMPLETION_USER_DIR=/nonexistent XDG_DATA_DIRS=$2/share __load_completion tivrel || exit 1
        COMP_WORDS=(tivrel --st) COMP_CWORD=1
        $(complete -p tivrel | sed -n 's/.* -F \([^ ]*\) .*/\1/p') tivrel --st tivrel
        printf '%s\n' "${COMPREPLY[@]}"
    ]] bash ${loader} "${WORK_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE completed ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT completed STREQUAL "--strict\n")
    message(FATAL_ERROR "bash-completion did not complete 'tivrel --st' from the installed completion "
                        "(${result}): '${completed}' ${errors}")
endif()
