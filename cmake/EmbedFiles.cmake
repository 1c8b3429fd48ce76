# Writes a C++ source that holds files as byte arrays, for the program's embedded resources.
# cmake -DOUTPUT=out.cpp -DLIST=entries.list -P EmbedFiles.cmake, one "type|id|variant|path" a line
file(STRINGS "${LIST}" ENTRIES)
set(body "")
set(table "")
set(index 0)
foreach(entry ${ENTRIES})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 type)
  list(GET fields 1 id)
  list(GET fields 2 variant)
  list(GET fields 3 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "alignas(16) const unsigned char kData${index}[${size}] = {\n${bytes}};\n")
  string(APPEND table "    {L\"${type}\", ${id}, ${variant}, kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from the files under res/ at build time; do not edit.
#include \"res/resources.h\"

namespace quenmoor::res {
namespace {
${body}
const EmbeddedResource kTable[] = {
${table}};
}  // namespace

std::span<const EmbeddedResource> EmbeddedResources() { return kTable; }

}  // namespace quenmoor::res
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
