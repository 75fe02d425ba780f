# SPDX-License-Identifier: MIT
# Makes the manual page of tivrel from its --help and --version with help2man, and the sections
# of INCLUDE, so that the page says what the program says. Left-adjusted rather than justified,
# and without hyphenation: the keys are long words that must stand whole.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=... -DOUTPUT=... -P make_man_page.cmake
execute_process(
    COMMAND "${HELP2MAN}" --no-info --no-discard-stderr
            "--name=encode and decode data in the characters of a replaceable key"
            "--include=${INCLUDE}" "--output=${OUTPUT}.tmp" "${PROGRAM}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed (${result})")
endif()
file(READ "${OUTPUT}.tmp" page)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.ad l\n.nh\n" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
file(REMOVE "${OUTPUT}.tmp")
