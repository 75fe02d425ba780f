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
