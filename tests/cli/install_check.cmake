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
