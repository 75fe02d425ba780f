# SPDX-License-Identifier: MIT
# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DSYMBOL=NAME -P TivrelEmbedFile.cmake
# Writes a C++ source that holds the bytes of INPUT as the array NAME and its size as NAME_size,
# so that the library carries the file with no run-time search for it.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} by TivrelEmbedFile.cmake; edit the file, not this.\n"
    "#include <cstddef>\n"
    "extern \"C\" const unsigned char ${SYMBOL}[];\n"
    "extern \"C\" const std::size_t ${SYMBOL}_size;\n"
    "extern \"C\" const unsigned char ${SYMBOL}[] = {\n${hex}};\n"
    "extern \"C\" const std::size_t ${SYMBOL}_size = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
