# SPDX-License-Identifier: MIT
# Lists the symbols that the installed shared library exports and fails on any that is not public
# API: everything exported must be in namespace Tivrel, and nothing of Tivrel::detail (the kernels'
# entry points and tables) or of Codec's private tables may show. A few names that the public API
# must export are checked too, so that an empty list cannot pass.
file(GLOB_RECURSE libraries "${PREFIX}/*/libtivrel.so")
list(LENGTH libraries library_count)
if(NOT library_count EQUAL 1)
    message(FATAL_ERROR "expected one libtivrel.so below ${PREFIX}, found: ${libraries}")
endif()
execute_process(COMMAND "${NM}" -D --defined-only --demangle "${libraries}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${result}) on ${libraries}")
endif()
# Square brackets (as in [abi:cxx11]) would keep CMake from splitting the list at semicolons.
string(REPLACE "[" "<" listing "${listing}")
string(REPLACE "]" ">" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")

set(names)
set(wrong)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
    if(NOT name MATCHES "^Tivrel::" OR name MATCHES "Tivrel::detail::|Tivrel::Codec::Tables")
        list(APPEND wrong "${name}")
    endif()
endforeach()
list(LENGTH names count)
string(REPLACE ";" "\n  " shown "${names}")
message(STATUS "${count} exported symbols:\n  ${shown}")

foreach(expected IN ITEMS "Tivrel::Codec::EncodeInto" "Tivrel::Codec::DecodeInto" "Tivrel::Encoder::Update"
                          "Tivrel::Decoder::Finish" "Tivrel::GenerateKey" "Tivrel::Key<abi:cxx11>"
                          "Tivrel::BestKernel()")
    string(FIND "${names}" "${expected}" at)
    if(at EQUAL -1)
        list(APPEND wrong "missing: ${expected}")
    endif()
endforeach()
if(wrong)
    string(REPLACE ";" "\n  " shown "${wrong}")
    message(FATAL_ERROR "not public API, or public API not exported:\n  ${shown}")
endif()
