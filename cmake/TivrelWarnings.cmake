# SPDX-License-Identifier: MIT
# Warnings for the project's own targets only, so that consumers and third-party code keep theirs.
function(tivrel_enable_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
        if(TIVREL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TIVREL_WERROR}>:/WX>)
    endif()
endfunction()
