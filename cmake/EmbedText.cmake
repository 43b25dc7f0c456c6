# Writes the bytes of a text file as a C++ array, so a program carries the file in itself.
#   cmake -DIN=<file> -DOUT=<generated .cpp> -DSYMBOL=<namespace>::<name> -P EmbedText.cmake
# The array ends with a NUL, so it reads as a C string.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${SYMBOL}")
set(namespace ${CMAKE_MATCH_1})
set(name ${CMAKE_MATCH_2})
file(WRITE ${OUT}.tmp "// Generated from ${IN}; do not edit.\nnamespace ${namespace} {\nextern const char ${name}[];\nconst char ${name}[] = {${bytes}0x00};\n}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
file(REMOVE ${OUT}.tmp)
