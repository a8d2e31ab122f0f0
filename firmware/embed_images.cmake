# cmake -DOUT=file.cpp -DIMAGES=a.hex;b.hex -DNAMES=kA;kB -P embed_images.cmake
# Writes each image's text (line breaks removed) as a char array, so no string literal exceeds
# the compilers' minimum limits.
set(_out "// Generated from firmware/*.hex by embed_images.cmake; do not edit.\n#include <cstddef>\n\nnamespace tellan::firmware_data {\n")
foreach(_image _name IN ZIP_LISTS IMAGES NAMES)
  file(READ ${_image} _text)
  string(REGEX REPLACE "[\r\n]" "" _text "${_text}")
  string(LENGTH "${_text}" _length)
  string(HEX "${_text}" _hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n  " _bytes "${_bytes}")
  string(APPEND _out "extern const char ${_name}[];\nextern const std::size_t ${_name}Length;\n"
         "const char ${_name}[] = {\n  ${_bytes}};\nconst std::size_t ${_name}Length = ${_length};\n\n")
endforeach()
string(APPEND _out "}  // namespace tellan::firmware_data\n")
file(WRITE ${OUT} "${_out}")
