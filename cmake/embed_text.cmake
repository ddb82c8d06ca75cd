# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include> -DNAMESPACE=<ns> -DFUNCTION=<name> -P embed_text.cmake
#
# Writes a source that defines `std::string_view NAMESPACE::FUNCTION()` over
# the bytes of INPUT, held as an array (no literal length limit, any bytes).
# HEADER is the header that declares the function.
foreach(var INPUT OUTPUT HEADER NAMESPACE FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_text.cmake: ${var} is required")
  endif()
endforeach()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)  # sixteen bytes a line
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(RELATIVE_PATH shown "${CMAKE_CURRENT_LIST_DIR}/.." "${INPUT}")
set(text "// Generated at build time from ${shown} by cmake/embed_text.cmake.\n")
# The bytes are the function's own: no file-local name for a unity build to
# meet twice.
string(APPEND text "#include <string_view>\n\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n")
string(APPEND text "std::string_view ${FUNCTION}() {\n  static constexpr unsigned char kBytes[${size} + 1] = {\n${bytes}0};\n")
string(APPEND text "  return {reinterpret_cast<const char*>(kBytes), ${size}};\n}\n\n")
string(APPEND text "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}" "${text}")
