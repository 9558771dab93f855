# Writes the bytes of a file as a C++ array, so that a build embeds them
# without any tool beyond CMake:
#
#   cmake -DIN=<file> -DOUT=<file.cpp> -DNAMESPACE=<ns> -DSYMBOL=<name> -P EmbedBytes.cmake
#
# defines `extern const unsigned char <name>[]` and `extern const size_t <name>Size`
# in namespace <ns>.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${IN}" NAME)
set(text "// Generated from ${name} by EmbedBytes.cmake: do not edit.
#include <cstddef>

namespace ${NAMESPACE} {

extern const unsigned char ${SYMBOL}[] = {
    ${bytes}
};
extern const size_t ${SYMBOL}Size = ${size};

}  // namespace ${NAMESPACE}
")
# Rewritten only when it changes, so that an unchanged class recompiles nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
